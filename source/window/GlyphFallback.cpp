#include "GlyphFallback.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD

#include <fontconfig/fontconfig.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace
{
    // A noncharacter that no font maps: every typeface answers it with its
    // missing-glyph shape.
    constexpr juce::juce_wchar unmappedCharacter = 0x10ffff;

    // Glyph numbers of fallback typefaces carry the typeface's number from
    // this bit up, above every code point.
    constexpr int fallbackShift = 24;
    constexpr int glyphMask = (1 << fallbackShift) - 1;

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

    struct FontChoice
    {
        juce::String family;
        juce::File file;
    };

    // The font that fontconfig picks for a character: among the installed
    // fonts that have it, the one that best matches the desktop's defaults.
    // An empty family when no installed font has the character.
    FontChoice fontForCharacter (juce::juce_wchar c)
    {
        static std::mutex mutex;
        static std::unordered_map<juce::juce_wchar, FontChoice> families;

        // A configuration of our own, released when the process ends: the
        // library's shared one keeps substitution results that leak checkers
        // report as lost.
        static const std::unique_ptr<FcConfig, void (*) (FcConfig*)> config (FcInitLoadConfigAndFonts(), FcConfigDestroy);

        const std::scoped_lock lock (mutex);

        if (const auto known = families.find (c); known != families.end())
            return known->second;

        FontChoice choice;
        auto* pattern = FcPatternCreate();
        auto* characters = FcCharSetCreate();

        if (config != nullptr && pattern != nullptr && characters != nullptr && FcCharSetAddChar (characters, (FcChar32) c))
        {
            FcPatternAddCharSet (pattern, FC_CHARSET, characters);
            FcPatternAddBool (pattern, FC_SCALABLE, FcTrue);
            FcConfigSubstitute (config.get(), pattern, FcMatchPattern);
            FcDefaultSubstitute (pattern);

            FcResult result = FcResultNoMatch;

            if (auto* match = FcFontMatch (config.get(), pattern, &result))
            {
                // The best match may still lack the character, when no font has it.
                FcCharSet* matchCharacters = nullptr;
                FcChar8* name = nullptr;
                FcChar8* path = nullptr;

                if (FcPatternGetCharSet (match, FC_CHARSET, 0, &matchCharacters) == FcResultMatch
                    && FcCharSetHasChar (matchCharacters, (FcChar32) c)
                    && FcPatternGetString (match, FC_FAMILY, 0, &name) == FcResultMatch)
                {
                    choice.family = juce::String::fromUTF8 (reinterpret_cast<const char*> (name));

                    if (FcPatternGetString (match, FC_FILE, 0, &path) == FcResultMatch)
                        choice.file = juce::File (juce::String::fromUTF8 (reinterpret_cast<const char*> (path)));
                }

                FcPatternDestroy (match);
            }
        }

        if (characters != nullptr)
            FcCharSetDestroy (characters);

        if (pattern != nullptr)
            FcPatternDestroy (pattern);

        families.emplace (c, choice);
        return choice;
    }

    // The framework knows only the fonts of some file types (not font
    // collections, .ttc, where most CJK fonts live); any other is read from
    // its file. Null when neither gives the family.
    juce::Typeface::Ptr createTypefaceFor (const FontChoice& choice)
    {
        // The framework answers an unknown family with its default one.
        auto typeface = juce::Typeface::createSystemTypefaceFor (juce::Font (choice.family, 10.0f, juce::Font::plain));

        if (typeface != nullptr && typeface->getName() == choice.family)
            return typeface;

        constexpr juce::int64 largestFontFile = 64 * 1024 * 1024;
        juce::MemoryBlock data;

        if (! choice.file.existsAsFile() || choice.file.getSize() > largestFontFile || ! choice.file.loadFileAsData (data)
            || data.isEmpty())
            return nullptr;

        typeface = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());

        if (typeface == nullptr || typeface->getName().isEmpty())
            return nullptr;

        return typeface;
    }

    // At small sizes the gap between a glyph's stacked parts (the dot of i and
    // j, the two of a colon, umlauts) is thinner than a pixel and the
    // anti-aliasing fills it. An outer contour that lies wholly above another
    // moves up until a whole pixel row separates them; baselines are drawn on
    // whole rows, so rows here are rows on the screen.
    void keepContoursApart (juce::Path& path, const juce::AffineTransform& transform)
    {
        std::vector<juce::Path> contours;

        for (juce::Path::Iterator i (path); i.next();)
        {
            if (i.elementType == juce::Path::Iterator::startNewSubPath || contours.empty())
                contours.emplace_back();

            auto& contour = contours.back();

            switch (i.elementType)
            {
                case juce::Path::Iterator::startNewSubPath: contour.startNewSubPath (i.x1, i.y1); break;
                case juce::Path::Iterator::lineTo:          contour.lineTo (i.x1, i.y1); break;
                case juce::Path::Iterator::quadraticTo:     contour.quadraticTo (i.x1, i.y1, i.x2, i.y2); break;
                case juce::Path::Iterator::cubicTo:         contour.cubicTo (i.x1, i.y1, i.x2, i.y2, i.x3, i.y3); break;
                case juce::Path::Iterator::closePath:       contour.closeSubPath(); break;
                default:                                    break;
            }
        }

        if (contours.size() < 2 || transform.mat11 <= 0.0f)
            return;

        std::vector<juce::Rectangle<float>> bounds;

        for (const auto& contour : contours)
            bounds.push_back (contour.getBoundsTransformed (transform));

        // Holes lie inside their outer contour and move with it.
        const auto isOuter = [&] (size_t i)
        {
            for (size_t k = 0; k < bounds.size(); ++k)
                if (k != i && bounds[k].contains (bounds[i]) && bounds[k] != bounds[i])
                    return false;

            return true;
        };

        std::vector<float> shifts (contours.size(), 0.0f);
        bool anyShift = false;

        for (size_t upper = 0; upper < contours.size(); ++upper)
        {
            if (! isOuter (upper))
                continue;

            for (size_t lower = 0; lower < contours.size(); ++lower)
            {
                const auto& a = bounds[upper];
                const auto& b = bounds[lower];

                if (lower == upper || ! isOuter (lower) || a.getBottom() > b.getY()
                    || a.getRight() <= b.getX() || b.getRight() <= a.getX())
                    continue;

                const auto firstFreeRow = std::ceil (a.getBottom());
                const auto lastFreeRow = std::floor (b.getY()) - 1.0f;

                if (lastFreeRow < firstFreeRow)
                {
                    shifts[upper] = juce::jmin (shifts[upper], lastFreeRow - a.getBottom());
                    anyShift = true;
                }
            }
        }

        if (! anyShift)
            return;

        juce::Path result;

        for (size_t i = 0; i < contours.size(); ++i)
        {
            // Holes follow the contour around them.
            auto shift = shifts[i];

            for (size_t k = 0; k < contours.size() && ! isOuter (i); ++k)
                if (k != i && bounds[k].contains (bounds[i]))
                    shift = shifts[k];

            contours[i].applyTransform (juce::AffineTransform::translation (0.0f, shift / transform.mat11));
            result.addPath (contours[i]);
        }

        result.setUsingNonZeroWinding (path.isUsingNonZeroWinding());
        path.swapWithPath (result);
    }

    // The primary typeface, with each character it lacks taken from the
    // installed font that fontconfig picks for it. Runs of the primary's own
    // characters go to it whole, so their widths, kerning and outlines are the
    // primary's.
    class FallbackTypeface : public juce::Typeface
    {
    public:
        explicit FallbackTypeface (juce::Typeface::Ptr primaryTypeface)
            : juce::Typeface (primaryTypeface->getName(), primaryTypeface->getStyle()),
              primary (std::move (primaryTypeface)),
              primaryCoverage (*primary)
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

            forEachRun (text, [&] (const juce::String& run, int source)
            {
                width += typefaceOf (source)->getStringWidth (run);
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

            forEachRun (text, [&] (const juce::String& run, int source)
            {
                juce::Array<int> runGlyphs;
                juce::Array<float> runOffsets;
                typefaceOf (source)->getGlyphPositions (run, runGlyphs, runOffsets);

                for (int i = 0; i < runGlyphs.size(); ++i)
                {
                    glyphs.add (runGlyphs[i] | ((source + 1) << fallbackShift));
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

            return typefaceOf (sourceOfGlyph (glyphNumber))->getOutlineForGlyph (glyphNumber & glyphMask, path);
        }

        juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight) override
        {
            const ScopedVisit visit (*this);

            if (visit.isRepeated())
                return nullptr;

            auto source = typefaceOf (sourceOfGlyph (glyphNumber));
            juce::Path path;

            if (! source->getOutlineForGlyph (glyphNumber & glyphMask, path) || path.isEmpty())
                return source->getEdgeTableForGlyph (glyphNumber & glyphMask, transform, fontHeight);

            keepContoursApart (path, transform);
            return new juce::EdgeTable (path.getBoundsTransformed (transform).getSmallestIntegerContainer().expanded (1, 0),
                                        path, transform);
        }

    private:
        struct Fallback
        {
            Fallback (juce::String familyName, juce::Typeface::Ptr t)
                : family (std::move (familyName)), typeface (std::move (t)), coverage (*typeface) {}

            juce::String family;
            juce::Typeface::Ptr typeface;
            Coverage coverage;
        };

        static constexpr int primarySource = -1;
        static constexpr int maxFallbacks = 100;

        static int sourceOfGlyph (int glyphNumber) noexcept  { return (glyphNumber >> fallbackShift) - 1; }

        juce::Typeface* typefaceOf (int source)
        {
            if (source == primarySource)
                return primary.get();

            const std::scoped_lock lock (mutex);
            return juce::isPositiveAndBelow (source, (int) fallbacks.size()) ? fallbacks[(size_t) source]->typeface.get()
                                                                              : primary.get();
        }

        // Which typeface draws a character: the primary, or the fallback that
        // fontconfig picks for it when the primary lacks it.
        int sourceFor (juce::juce_wchar c)
        {
            if (! mayFallBack (c))
                return primarySource;

            {
                const std::scoped_lock lock (mutex);

                if (const auto known = sources.find (c); known != sources.end())
                    return known->second;
            }

            const auto source = findSourceFor (c);

            const std::scoped_lock lock (mutex);
            sources.emplace (c, source);
            return source;
        }

        int findSourceFor (juce::juce_wchar c)
        {
            if (primaryCoverage.has (c))
                return primarySource;

            const auto choice = fontForCharacter (c);

            if (choice.family.isEmpty() || choice.family == primary->getName())
                return primarySource;

            Fallback* fallback = nullptr;
            int index = 0;

            {
                const std::scoped_lock lock (mutex);

                for (; index < (int) fallbacks.size(); ++index)
                    if (fallbacks[(size_t) index]->family == choice.family)
                        break;

                if (index < (int) fallbacks.size())
                {
                    fallback = fallbacks[(size_t) index].get();
                }
                else
                {
                    auto typeface = index < maxFallbacks ? createTypefaceFor (choice) : nullptr;

                    if (typeface == nullptr)
                        return primarySource;

                    fallbacks.push_back (std::make_unique<Fallback> (choice.family, std::move (typeface)));
                    fallback = fallbacks.back().get();
                }
            }

            return fallback->coverage.has (c) ? index : primarySource;
        }

        bool needsFallback (const juce::String& text)
        {
            for (auto t = text.getCharPointer(); ! t.isEmpty();)
                if (sourceFor (t.getAndAdvance()) != primarySource)
                    return true;

            return false;
        }

        // Calls back with each longest run of characters that one typeface draws.
        template <typename Callback>
        void forEachRun (const juce::String& text, Callback&& callback)
        {
            auto runStart = text.getCharPointer();
            auto runSource = primarySource;

            for (auto t = runStart; ! t.isEmpty();)
            {
                const auto here = t;
                const auto source = sourceFor (t.getAndAdvance());

                if (source != runSource && here != runStart)
                {
                    callback (juce::String (runStart, here), runSource);
                    runStart = here;
                }

                runSource = source;
            }

            if (! runStart.isEmpty())
                callback (juce::String (runStart), runSource);
        }

        const juce::Typeface::Ptr primary;
        Coverage primaryCoverage;
        std::recursive_mutex mutex;
        std::vector<std::unique_ptr<Fallback>> fallbacks;
        std::unordered_map<juce::juce_wchar, int> sources;
    };

    bool isDefaultTypefaceName (const juce::String& name)
    {
        return name == juce::Font::getDefaultSansSerifFontName()
            || name == juce::Font::getDefaultSerifFontName()
            || name == juce::Font::getDefaultMonospacedFontName();
    }
}

juce::Typeface::Ptr GlyphFallback::withFallback (const juce::Font& font, juce::Typeface::Ptr primary)
{
    if (primary == nullptr || ! isDefaultTypefaceName (font.getTypefaceName()))
        return primary;

    return new FallbackTypeface (std::move (primary));
}

#else

juce::Typeface::Ptr GlyphFallback::withFallback (const juce::Font&, juce::Typeface::Ptr primary)
{
    return primary;
}

#endif
