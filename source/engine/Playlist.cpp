#include "PluginProcessor.h"

#include "engine/formats/AudioFormats.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <unordered_set>

namespace
{
    bool hasAcceptedExtension (const juce::File& file)
    {
        const auto extension = file.getFileExtension().toLowerCase();

        return extension == ".wav" || extension == ".mp3" || extension == ".aif"
            || extension == ".aiff" || extension == ".flac";
    }

    // Extensions match in any case, also inside folders.
    bool isAcceptedFile (const juce::File& file)
    {
        // A pipe or device with an audio name would block whoever opens it.
        return hasAcceptedExtension (file) && isRegularFile (file);
    }

    // juce::File's constructor wants absolute paths; the rest are relative to
    // the working directory, as a shell means them.
    juce::File resolvePath (const juce::String& path)
    {
        if (juce::File::isAbsolutePath (path))
            return juce::File (path);

        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    // Each folder's entries in name order, ignoring case (ties in exact
    // order, so the result never depends on the file system's own order),
    // files and sub-folders alike; a sub-folder is searched where it sorts.
    juce::Array<juce::File> entriesInNameOrder (const juce::File& folder)
    {
        juce::Array<juce::File> entries;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            entries.add (entry.getFile());

        std::sort (entries.begin(), entries.end(), [] (const juce::File& a, const juce::File& b)
        {
            const auto& nameA = a.getFileName();
            const auto& nameB = b.getFileName();
            const auto ignoringCase = nameA.compareIgnoreCase (nameB);
            return ignoringCase != 0 ? ignoringCase < 0 : nameA.compare (nameB) < 0;
        });

        return entries;
    }

    // Depth first. The framework's own cycle check compares a link's target
    // with the paths walked so far as they are spelt, so a folder named
    // through a link, or a link to a link, runs away; folders are recognised
    // here by their real path instead, and each is searched once.
    void searchFolder (const juce::File& folder, std::unordered_set<std::string>& searched,
                       juce::Array<juce::File>& candidates)
    {
        std::error_code error;
        const auto realPath = std::filesystem::canonical (folder.getFullPathName().toStdString(), error);

        if (error || ! searched.insert (realPath.string()).second)
            return;

        for (const auto& entry : entriesInNameOrder (folder))
        {
            if (entry.isDirectory())
                searchFolder (entry, searched, candidates);
            else if (isAcceptedFile (entry))
                candidates.add (entry);
        }
    }

    void addCandidates (const juce::String& path, juce::Array<juce::File>& candidates)
    {
        if (path.isEmpty())
            return;

        const auto file = resolvePath (path);

        if (file.isDirectory())
        {
            std::unordered_set<std::string> searched;
            searchFolder (file, searched, candidates);
        }
        else if (isAcceptedFile (file))
        {
            candidates.add (file);
        }
    }

    // The text two paths share exactly when juce::File calls them equal.
    juce::String identityOf (const juce::File& file)
    {
        const auto& path = file.getFullPathName();
        return juce::File::areFileNamesCaseSensitive() ? path : path.toLowerCase();
    }
}

void ZorvaQuellitAudioProcessor::importFiles (const juce::StringArray& paths)
{
    juce::Array<juce::File> candidates;

    for (const auto& path : paths)
        addCandidates (path, candidates);

    if (candidates.isEmpty())
        return;

    {
        const juce::ScopedLock lock (playlistLock);

        for (const auto& candidate : candidates)
        {
            if (! listedPaths.insert (identityOf (candidate)).second)
                continue;

            PlaylistItem item;
            item.file = candidate;
            playlist.push_back (std::move (item));
        }
    }

    // Once running, the thread picks up new items by itself; it never ends
    // before the processor's destruction asks it to.
    if (! metadataAnalyzer->isThreadRunning())
        metadataAnalyzer->startThread (juce::Thread::Priority::background);

    notifyPlaylistChanged();

    bool selectFirst = false;

    {
        const juce::ScopedLock lock (playlistLock);
        selectFirst = currentItemIndex == -1 && ! playlist.empty();
    }

    if (selectFirst)
        selectItem (0, false);
}

void ZorvaQuellitAudioProcessor::selectItem (int index, bool startPlaying)
{
    juce::File file;

    {
        const juce::ScopedLock lock (playlistLock);

        if (index < 0 || (size_t) index >= playlist.size())
            return;

        currentItemIndex = index;
        file = playlist[(size_t) index].file;
    }

    loadFile (file);
    notifyCurrentItemChanged();

    if (startPlaying)
        transportSource.start();
}

void ZorvaQuellitAudioProcessor::selectPreviousItem()
{
    // Held across the selection, which takes the lock again.
    const juce::ScopedLock lock (playlistLock);

    if (playlist.empty())
        return;

    const auto target = currentItemIndex - 1 < 0 ? (int) playlist.size() - 1 : currentItemIndex - 1;
    selectItem (target, transportSource.isPlaying());
}

void ZorvaQuellitAudioProcessor::selectNextItem()
{
    const juce::ScopedLock lock (playlistLock);

    if (playlist.empty())
        return;

    selectItem ((currentItemIndex + 1) % (int) playlist.size(), transportSource.isPlaying());
}

void ZorvaQuellitAudioProcessor::notifyPlaylistChanged()
{
    postNotification (&ZorvaQuellitAudioProcessor::onPlaylistChanged);
}

void ZorvaQuellitAudioProcessor::notifyCurrentItemChanged()
{
    postNotification (&ZorvaQuellitAudioProcessor::onCurrentItemChanged);
}

void ZorvaQuellitAudioProcessor::postNotification (std::function<void()> ZorvaQuellitAudioProcessor::* callback)
{
    // Only the message thread may look at the callbacks; from elsewhere the
    // call is always posted and the test made when it runs.
    if (juce::MessageManager::existsAndIsCurrentThread() && ! (this->*callback))
        return;

    juce::MessageManager::callAsync ([target = notificationTarget, callback]
    {
        if (auto* processor = target.get())
        {
            // A copy, so that a callback that clears or replaces itself (an
            // editor going away) does not destroy the closure that is running.
            if (auto call = processor->*callback)
                call();
        }
    });
}
