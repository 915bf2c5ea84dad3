#include "GlyphFallback.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD

#include <memory>
#include <mutex>
#include <unordered_map>

namespace
{
    const char* const fallbackFamily = "Symbola";

    // A noncharacter that no font maps: every typeface answers it with its
    // missing-glyph shape.
    constexpr juce::juce_wchar unmappedCharacter = 0x10ffff;

    // Marks the glyph numbers that belong to the fallback typeface; above every code point.
    constexpr int fallbackGlyphFlag = 0x1000000;

    // Spaces and control characters draw nothing whichever typeface has them;
    // they stay with the primary so that no line's width changes.
    bool mayFallBack (juce::juce_wchar c)
    {
        return c > 0x20 && ! (c >= 0x7f && c <= 0xa0) && ! juce::CharacterFunctions::isWhitespace (c);
    }

    // A typeface that cannot load a character asks the framework's fallback
    // typeface, which is the default sans-serif, i.e. one of ours again. A call
    // that comes back round to the typeface it started in answers nothing
    // instead of recursing.
    class ScopedVisit
    {
    public:
        explicit ScopedVisit (const juce::Typeface& typefaceToEnter)
            : typeface (&typefaceToEnter), outer (innermost)
        {
            for (auto* visit = outer; visit != nullptr; visit = visit->outer)
                repeated = repeated || visit->typeface == typeface;

            innermost = this;
        }

        ~ScopedVisit()  { innermost = outer; }

        bool isRepeated() const noexcept  { return repeated; }

    private:
        const juce::Typeface* typeface;
        ScopedVisit* outer;
        bool repeated = false;

        static thread_local ScopedVisit* innermost;

        JUCE_DECLARE_NON_COPYABLE (ScopedVisit)
    };

    thread_local ScopedVisit* ScopedVisit::innermost = nullptr;

    // Whether a typeface really has a character: the framework's FreeType
    // typeface answers a character it lacks with the font's missing glyph and
    // reports success, so a character counts as missing when its outline and
    // advance are those of a character no font has.
    class Coverage
    {
    public:
        explicit Coverage (juce::Typeface& typefaceToProbe)  : typeface (typefaceToProbe) {}

        bool has (juce::juce_wchar c)
        {
            {
                const std::scoped_lock lock (mutex);

                if (const auto known = answers.find (c); known != answers.end())
                    return known->second;
            }

            const auto answer = ! (shapeOf (c) == getMissingShape());

            const std::scoped_lock lock (mutex);
            answers.emplace (c, answer);
            return answer;
        }

    private:
        struct Shape
        {
            juce::Path outline;
            float advance = 0.0f;

            bool operator== (const Shape& other) const  { return outline == other.outline && advance == other.advance; }
        };

        Shape shapeOf (juce::juce_wchar c)
        {
            juce::Array<int> glyphs;
            juce::Array<float> offsets;
            typeface.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);

            Shape shape;
            shape.advance = offsets[1];

            if (! glyphs.isEmpty())
                typeface.getOutlineForGlyph (glyphs.getFirst(), shape.outline);

            return shape;
        }

        Shape getMissingShape()
        {
            {
                const std::scoped_lock lock (mutex);

                if (missingShape != nullptr)
                    return *missingShape;
            }

            auto shape = shapeOf (unmappedCharacter);

            const std::scoped_lock lock (mutex);

            if (missingShape == nullptr)
                missingShape = std::make_unique<Shape> (shape);

            return *missingShape;
        }

        juce::Typeface& typeface;
        std::mutex mutex;
        std::unique_ptr<Shape> missingShape;
        std::unordered_map<juce::juce_wchar, bool> answers;
    };

    // The primary typeface, with the characters it lacks and the fallback has
    // taken from the fallback. Runs of the primary's own characters go to it
    // whole, so their widths, kerning and outlines are the primary's.
    class FallbackTypeface : public juce::Typeface
    {
    public:
        FallbackTypeface (juce::Typeface::Ptr primaryTypeface, juce::Typeface::Ptr fallbackTypeface)
            : juce::Typeface (primaryTypeface->getName(), primaryTypeface->getStyle()),
              primary (std::move (primaryTypeface)),
              fallback (std::move (fallbackTypeface)),
              primaryCoverage (*primary),
              fallbackCoverage (*fallback)
        {
        }

        float getAscent() const override                         { return primary->getAscent(); }
        float getDescent() const override                        { return primary->getDescent(); }
        float getHeightToPointsFactor() const override           { return primary->getHeightToPointsFactor(); }
        bool isSuitableForFont (const juce::Font& font) const override  { return primary->isSuitableForFont (font); }
        bool isHinted() const override                           { return primary->isHinted(); }

        float getStringWidth (const juce::String& text) override
        {
            const ScopedVisit visit (*this);

            if (visit.isRepeated())
                return 0.0f;

            if (! needsFallback (text))
                return primary->getStringWidth (text);

            float width = 0.0f;

            forEachRun (text, [&] (const juce::String& run, bool fromFallback)
            {
                width += (fromFallback ? fallback : primary)->getStringWidth (run);
            });

            return width;
        }

        void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override
        {
            const ScopedVisit visit (*this);

            if (visit.isRepeated())
                return;

            if (! needsFallback (text))
            {
                primary->getGlyphPositions (text, glyphs, xOffsets);
                return;
            }

            xOffsets.add (0.0f);
            float x = 0.0f;

            forEachRun (text, [&] (const juce::String& run, bool fromFallback)
            {
                juce::Array<int> runGlyphs;
                juce::Array<float> runOffsets;
                (fromFallback ? fallback : primary)->getGlyphPositions (run, runGlyphs, runOffsets);

                for (int i = 0; i < runGlyphs.size(); ++i)
                {
                    glyphs.add (fromFallback ? (runGlyphs[i] | fallbackGlyphFlag) : runGlyphs[i]);
                    xOffsets.add (x + runOffsets[i + 1]);
                }

                x += runOffsets[runGlyphs.size()];
            });
        }

        bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override
        {
            const ScopedVisit visit (*this);

            if (visit.isRepeated())
                return false;

            if ((glyphNumber & fallbackGlyphFlag) != 0)
                return fallback->getOutlineForGlyph (glyphNumber & ~fallbackGlyphFlag, path);

            return primary->getOutlineForGlyph (glyphNumber, path);
        }

        juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight) override
        {
            const ScopedVisit visit (*this);

            if (visit.isRepeated())
                return nullptr;

            if ((glyphNumber & fallbackGlyphFlag) != 0)
                return fallback->getEdgeTableForGlyph (glyphNumber & ~fallbackGlyphFlag, transform, fontHeight);

            return primary->getEdgeTableForGlyph (glyphNumber, transform, fontHeight);
        }

    private:
        bool takesFromFallback (juce::juce_wchar c)
        {
            return mayFallBack (c) && ! primaryCoverage.has (c) && fallbackCoverage.has (c);
        }

        bool needsFallback (const juce::String& text)
        {
            for (auto t = text.getCharPointer(); ! t.isEmpty();)
                if (takesFromFallback (t.getAndAdvance()))
                    return true;

            return false;
        }

        // Calls back with each longest run of characters that one typeface draws.
        template <typename Callback>
        void forEachRun (const juce::String& text, Callback&& callback)
        {
            auto runStart = text.getCharPointer();
            auto runFromFallback = false;

            for (auto t = runStart; ! t.isEmpty();)
            {
                const auto here = t;
                const auto fromFallback = takesFromFallback (t.getAndAdvance());

                if (fromFallback != runFromFallback && here != runStart)
                {
                    callback (juce::String (runStart, here), runFromFallback);
                    runStart = here;
                }

                runFromFallback = fromFallback;
            }

            if (! runStart.isEmpty())
                callback (juce::String (runStart), runFromFallback);
        }

        const juce::Typeface::Ptr primary, fallback;
        Coverage primaryCoverage, fallbackCoverage;
    };

    bool isDefaultTypefaceName (const juce::String& name)
    {
        return name == juce::Font::getDefaultSansSerifFontName()
            || name == juce::Font::getDefaultSerifFontName()
            || name == juce::Font::getDefaultMonospacedFontName();
    }

    // Deleted with the framework's other singletons at shutdown, while it is
    // still the default look-and-feel, which the look-and-feel's destructor allows.
    class FallbackLookAndFeel : public juce::LookAndFeel_V4,
                                private juce::DeletedAtShutdown
    {
    public:
        ~FallbackLookAndFeel() override
        {
            clearSingletonInstance();
        }

        juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override
        {
            auto primary = juce::LookAndFeel_V4::getTypefaceForFont (font);

            if (primary == nullptr || ! isDefaultTypefaceName (font.getTypefaceName()))
                return primary;

            auto symbols = juce::Typeface::createSystemTypefaceFor (juce::Font (fallbackFamily, 10.0f, juce::Font::plain));

            if (symbols == nullptr || symbols->getName().isEmpty())
                return primary;

            return new FallbackTypeface (std::move (primary), std::move (symbols));
        }

        JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (FallbackLookAndFeel)
    };

    JUCE_IMPLEMENT_SINGLETON (FallbackLookAndFeel)
}

void GlyphFallback::install()
{
    if (auto* installed = FallbackLookAndFeel::getInstanceWithoutCreating())
        if (&juce::LookAndFeel::getDefaultLookAndFeel() == installed)
            return;

    if (! juce::Font::findAllTypefaceNames().contains (fallbackFamily))
        return;

    juce::LookAndFeel::setDefaultLookAndFeel (FallbackLookAndFeel::getInstance());

    // Fonts resolved before now hold the typefaces without the fallback.
    juce::Typeface::clearTypefaceCache();
}

#else

void GlyphFallback::install() {}

#endif
