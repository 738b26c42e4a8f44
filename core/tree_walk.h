// The walk of a folder tree for -R: depth first, each folder's names in the list's own order,
// every name opened relative to the folder it was read from and never through a link, so that
// the walk stays in the tree it was given even when a folder in it is swapped for a link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "failure.h"
#include "file_system.h"

namespace tempalor {

// What a folder's listing says of a name, before it is opened; the opened handle decides.
enum class NameHint : std::uint8_t { Unknown, Folder, NotFolder, Link };

struct FolderName {
  std::string name;
  NameHint hint = NameHint::Unknown;
};

// What a name turned out to be, judged by the handle opened on it.
enum class FoundKind : std::uint8_t { File, Folder, Link };

struct FoundEntry {
  FoundKind kind = FoundKind::File;
  // The status read through the handle, and the handle: a folder's also reads its names.
  StatusResult opened = FileSystemError{};
};

// The seam the walk reads folders through: a POSIX, a Win32 and a test implementation. Failures
// are returned, never left in errno.
class FolderReader {
 public:
  virtual ~FolderReader() = default;
  // A folder the user named, by its whole path (a link to it is followed: it was named). Kind
  // File when the name is no folder: the caller then takes it as a listed name.
  virtual FoundEntry OpenNamed(const std::string& path) = 0;
  // `name` (one component, from ReadNames) in the folder, never following a link.
  virtual FoundEntry OpenIn(const EntryHandle& folder, const FolderName& name) = 0;
  // Every name in the folder but "." and "..", in the system's order, read a bounded buffer
  // at a time.
  virtual std::optional<FileSystemError> ReadNames(const EntryHandle& folder,
                                                   std::vector<FolderName>& names) = 0;

  // Whether the walk may open and read its next folder on a thread of its own while it hands on
  // the names of the one before: the calls above are then safe from two threads at once.
  virtual bool ReadsAhead() const { return false; }

  // Whether a folder's handle can be handed to a thread with a descriptor table of its own:
  // Share makes a second handle on the caller's thread, TakeShared (on the other thread) opens
  // nothing by name but takes the very folder that handle holds, checked to be the folder of
  // `status`. Empty handles where not.
  virtual bool SharesFolders() const { return false; }
  virtual EntryHandle Share(const EntryHandle& folder) {
    (void)folder;
    return {};
  }
  virtual EntryHandle TakeShared(const EntryHandle& shared, const FileStatus& status) {
    (void)shared, (void)status;
    return {};
  }
};

// The system's own: POSIX openat2/openat and getdents, or NtCreateFile and directory queries.
FolderReader& RealFolderReader();
#ifndef _WIN32
// The same with openat and O_NOFOLLOW alone, as on kernels without openat2.
FolderReader& FolderReaderWithoutOpenat2();
#endif

struct WalkOptions {
  bool one_file_system = false;  // stay on the named folder's device
  // The most folder handles the walk holds at once; 0: OpenLevelsFor the handles free when it
  // starts. Deeper, the shallowest is given up and opened again by name from the folder above
  // when the walk comes back to it, checked to be the same folder.
  std::size_t open_levels = 0;
};

// A quarter of the handles free, from 2 to 64: the walk's own leave room for the run's, so that
// a deep tree never fails a name for want of descriptors the walk holds.
std::size_t OpenLevelsFor(std::size_t handles_free);

// The folder a name was listed in, as a visitor that opens the name itself sees it.
struct ListedIn {
  const EntryHandle& handle;
  const FileStatus& status;
  std::uint64_t serial = 0;  // one number per folder entered in this walk
  std::uint64_t device = 0;  // the named folder's
};

// Told of what the walk finds, in order. A false answer stops the walk there.
class WalkVisitor {
 public:
  virtual ~WalkVisitor() = default;
  // A name the listing says is no folder (or a link), before the walk opens it: a visitor that
  // takes it opens it itself, relative to `folder` and never through a link, may move `path`
  // away, and answers whether the walk goes on; none: the walk opens it as any other name.
  virtual std::optional<bool> Listed(std::string& path, const FolderName& name,
                                     const ListedIn& folder) {
    (void)path, (void)name, (void)folder;
    return std::nullopt;
  }
  // A folder about to be walked (the named one too), before anything inside it.
  virtual bool Entered(const std::string& path, const FileStatus& status) = 0;
  // A name that is no folder: the handle is the batch's to write through.
  virtual bool Found(const std::string& path, StatusResult opened) = 0;
  // A folder, after everything inside it, with the handle it was read through.
  virtual bool Left(const std::string& path, StatusResult opened) = 0;
  // A link, passed over; a folder or file on another device under --one-file-system.
  virtual void PassedLink(const std::string& path) = 0;
  virtual void PassedOtherDevice(const std::string& path) = 0;
  // A name that could not be opened, or a folder whose names could not be read; the walk goes on
  // (a folder that cannot be read is still left, with nothing inside).
  virtual void Unreadable(const std::string& path, const FileSystemError& error) = 0;
  // A folder entered whose handle was given up, and that was replaced before the walk came back
  // to it (reported as unreadable): nothing more in it is touched, and it is not left.
  virtual void Abandoned(const std::string& path) { (void)path; }
};

// Walks the folder `named` (opened by OpenNamed as a Folder). What it holds is each folder's
// names per level of depth below the named folder, and a bounded number of folder handles;
// nothing of the folders already left. False when the visitor stopped it.
bool WalkTree(FolderReader& reader, const std::string& path, FoundEntry named,
              const WalkOptions& options, WalkVisitor& visitor);

// The name of an entry inside a folder: one separator between, none doubled.
std::string JoinName(const std::string& folder, const std::string& name);

}  // namespace tempalor
