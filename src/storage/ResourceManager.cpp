/*
 * Keeps the one registered manager, its list of open archives and the shared context. Changes to
 * the archive list and stream lookups take the context lock. A lookup tries the archives from the
 * newest down and then falls back to a disk file.
 */
#include "storage/ResourceManager.h"

#include <algorithm>

#include "common/Log.h"
#include "common/Path.h"
#include "storage/DiskStream.h"

namespace kavex {

namespace {
ResourceManager* sInstance = nullptr;
using Guard = std::lock_guard<std::recursive_mutex>;
} // namespace

ResourceManager* ResourceManager::Instance() { return sInstance; }

ResourceManager* ResourceManager::GetOrCreate(bool* created) {
    // When an instance already exists, `created` stays false, so the caller knows not to destroy
    // it.
    if (created) *created = false;
    if (sInstance) return sInstance;
    sInstance = new ResourceManager();
    Trace(u"[KL] ResourceManager Created");
    if (created) *created = true;
    return sInstance;
}

// The destructor clears the registration; with no instance this deletes null and does nothing.
void ResourceManager::Destroy() { delete sInstance; }

ResourceManager::~ResourceManager() {
    // Leaks are counted before the archives are destroyed.
    const int32_t live = LiveStreams();
    if (live > 0) {
        const String dashes(std::u16string(76, u'-'));
        Failure(u"%ls", dashes.Text());
        Failure(u"[RD] Caution! DataStream leaks : %d", int(live));
        Failure(u"%ls", dashes.Text());
    } else {
        Trace(u"[RD] Congratulations! No data stream leaks!");
    }
    {
        Guard guard(mContext->mLock);
        for (IDataArchive* archive : mArchives) delete archive;
        mArchives.clear();
    }
    // The registration is cleared only when it points at this object.
    if (sInstance == this) sInstance = nullptr;
}

int32_t ResourceManager::LiveStreams() {
    Guard guard(mContext->mLock);
    return mContext->mLiveStreams;
}

HashArchive* ResourceManager::OpenHashArchive(const String& archiveName, const String& path, bool writable,
                                              _dword expansionCount) {
    // The open runs outside the lock, and the archive joins the list only when the open succeeds;
    // a failed archive is deleted here.
    auto* archive = new HashArchive(mContext, archiveName);
    if (!archive->Open(path, writable, expansionCount)) {
        Failure(u"[RM] Open hash archive failed : %ls => %ls", path.Text(), archiveName.Text());
        delete archive;
        return nullptr;
    }
    Guard guard(mContext->mLock);
    // It is appended last, so OpenStream, which walks the list backwards, tries it before older
    // archives of the same kind.
    mArchives.push_back(archive);
    Trace(u"[RM] Open hash archive successful : %ls => %ls", path.Text(), archiveName.Text());
    return archive;
}

void ResourceManager::CloseArchive(IDataArchive*& archive) {
    if (!archive) return;
    Guard guard(mContext->mLock);
    // An archive missing from the list is still deleted, and the caller's pointer is cleared.
    auto it = std::find(mArchives.begin(), mArchives.end(), archive);
    if (it != mArchives.end()) mArchives.erase(it);
    delete archive;
    archive = nullptr;
}

void ResourceManager::CloseArchive(HashArchive*& archive) {
    // A HashArchive*& cannot bind to IDataArchive*&, so the call goes through a copy and the
    // caller's pointer is cleared here.
    IDataArchive* base = archive;
    CloseArchive(base);
    archive = nullptr;
}

DataStream* ResourceManager::OpenStream(const String& name) {
    Guard guard(mContext->mLock);
    const String sanitized = PathSanitize(name);
    // Paths are rooted at `/` here; after sanitizing that reads `\`.
    const bool absolute = PathIsAbsolute(sanitized.Text()) || sanitized.FirstUnitIs(u'\\');
    if (!absolute) {
        // Named archives are tried first, then unnamed ones. Example: unnamed A, named B and
        // unnamed C, opened in that order, are tried B, C, A.
        for (bool named : {true, false}) {
            for (auto it = mArchives.rbegin(); it != mArchives.rend(); ++it) {
                if ((*it)->Name().IsEmpty() == named) continue;
                if (DataStream* stream = (*it)->OpenStream(sanitized)) return stream;
            }
        }
    }
    // Absolute names, and names that no archive holds, are looked up as files.
    return OpenDiskStream(sanitized);
}

DataStream* ResourceManager::OpenDiskStream(const String& name) {
    // The folder fallback: the name as a file relative to the current
    // directory, or as it stands when absolute.
    File file;
    if (!file.OpenRead(name)) return nullptr;
    // Stream lengths are 32-bit, so larger files are refused.
    if (file.Size() > 0xFFFFFFFFull) return nullptr;
    if (MainThreadLoadWarningApplies()) Trace(u"[RM] Load resource in main thread : %ls", name.Text());
    return new DiskStream(mContext, name, std::move(file));
}

void ResourceManager::ReleaseStream(DataStream*& stream) {
    if (!stream) return;
    stream->Release();
    stream = nullptr;
}

bool ResourceManager::LoadIntoBuffer(const String& name, ByteBuffer& buffer, bool decompress) {
    // The lock is held from the open through the read to the release; OpenStream takes the
    // recursive lock again.
    Guard guard(mContext->mLock);
    DataStream* stream = OpenStream(name);
    if (!stream) {
        Failure(u"[RM] Load resource failed : %ls", name.Text());
        return false;
    }
    buffer.SetName(stream->Name());
    const bool ok = stream->ReadAll(buffer, decompress);
    if (!ok) Failure(u"[RM] Mapping resource failed : %ls", name.Text());
    ReleaseStream(stream);
    return ok;
}

} // namespace kavex
