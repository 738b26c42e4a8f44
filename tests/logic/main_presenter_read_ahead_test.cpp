// The window's batch on workers does what the batch on the window's thread does, over real files,
// over the wrapped file system and over the fake.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "logic/main_presenter.h"
#include "support/fake_file_system.h"
#include "support/fake_main_view.h"
#include "support/fixed_clock.h"
#include "support/fixture_times.h"
#include "support/folder_facts.h"
#include "support/kind_list.h"
#include "support/temp_dir.h"
#include "support/wrapped_file_system.h"

namespace tempalor::logic {
namespace {

using testing::FakeMainView;

// One run's outcome in comparable form. RunWindowBatch fills all but mtimes, which the test reads
// from disk afterwards, one per name in list order.
struct Shown {
  std::vector<std::string> writes;  // where the file system records them
  std::vector<std::int64_t> mtimes;
  std::string status_line;
  std::vector<std::string> messages;
};

// Drives one batch through a presenter of its own. A non-null writes must point at the list that
// fs records into; it is copied after the run, so the caller may pass it while it is still empty.
Shown RunWindowBatch(FileSystem& fs, const std::vector<std::string>& names, unsigned threads,
                     const std::vector<std::string>* writes = nullptr) {
  FakeMainView view;
  SessionSettings settings;
  const FixedClock clock(Timestamp::FromSeconds(testing::kToday));
  MainPresenter presenter(view, settings, fs, clock, "tempalor");
  presenter.SetBatchWorkers(threads);
  presenter.OnInitDialog();
  // Filled directly and not by a drop, which would sort the names; the batch meets them in the
  // order given.
  view.SetListEntries(EntryList(names));
  // With both switches off RunBatch would write nothing.
  view.SetCheck(IDC_SET_DATE, CheckState::Checked);
  view.SetText(IDC_NEW_DATE, "05.03.2003");
  presenter.RunBatch();
  Shown shown;
  if (writes != nullptr) shown.writes = *writes;
  shown.status_line = view.Text(IDC_STATUS_LINE);
  for (const auto& message : view.messages) shown.messages.push_back(message.text);
  return shown;
}

// Runs the same 90 entries with 0 and with 3 workers and compares the two outcomes.
TEST(WindowReadAhead, DoesWhatTheSerialRunDoes) {
  // Every kind of skip, a link, a name twice, a missing name and a failed write.
  const std::string kinds = std::string(40, 'f') + "rdlf2mf!ff" + std::string(40, 'f');
  // Over the real files no writes are recorded and none is made to fail, so there the comparison
  // rests on times, status line and messages.
  for (const int over : {0, 1}) {
    SCOPED_TRACE(over == 0 ? "real files" : "wrapped file system");
    Shown serial, ahead;
    // Each run gets a fresh folder, since a batch changes the files it works on.
    for (const unsigned threads : {0u, 3u}) {
      testing::TempDir dir;
      const auto names = testing::MakeKindList(dir, kinds, testing::kSummerFile, 60);
      const testing::FolderFacts before = testing::ReadFolderFacts(dir.path());
      testing::WrappedFileSystem wrapped;
      for (const std::string& name : names) {
        if (name.ends_with("!")) wrapped.FailWrite(name, EIO);
      }
      FileSystem& fs = over == 0 ? RealFileSystem() : static_cast<FileSystem&>(wrapped);
      Shown shown = RunWindowBatch(fs, names, threads, over == 1 ? &wrapped.writes : nullptr);
      std::set<std::string> written;
      for (std::size_t i = 0; i < names.size(); ++i) {
        struct stat st {};
        // -1 stands for a name that stat cannot resolve, such as a missing one.
        const std::int64_t mtime = stat(names[i].c_str(), &st) == 0 ? st.st_mtime : -1;
        shown.mtimes.push_back(mtime);
        // Entry i started at kSummerFile + i * 60, so entry 2 counts as written once its time is
        // no longer kSummerFile + 120.
        if (mtime != -1 && mtime != testing::kSummerFile + static_cast<std::int64_t>(i) * 60) {
          written.insert(names[i]);
        }
      }
      // What moved is only what the run wrote: modification times of the files it names.
      for (const std::string& line :
           testing::CompareFolderFacts(before, testing::ReadFolderFacts(dir.path()), written)) {
        ADD_FAILURE() << line;
      }
      // The two runs have different folders; without cutting the folder off, equal outcomes would
      // compare as different.
      for (std::string& w : shown.writes) w = w.substr(dir.path().size());
      const std::string folder = dir.path();
      if (const auto at = shown.status_line.find(folder); at != std::string::npos) {
        shown.status_line.erase(at, folder.size());
      }
      (threads == 0 ? serial : ahead) = shown;
    }
    EXPECT_EQ(ahead.writes, serial.writes);
    EXPECT_EQ(ahead.mtimes, serial.mtimes);
    EXPECT_EQ(ahead.status_line, serial.status_line);
    EXPECT_EQ(ahead.messages, serial.messages);
    // Two empty lines would also be equal, so this makes sure the batch reported something.
    EXPECT_FALSE(serial.status_line.empty());
  }
}

// Reading ahead must not leak into the order of writes or go past a failure.
TEST(WindowReadAhead, OverTheFakeWritesInTheListsOrder) {
  testing::FakeFileSystem fs;
  FileStatus status;
  status.m_btime = status.m_mtime = status.m_atime = Timestamp::FromSeconds(testing::kSummerFile);
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) {
    // Starting at 1000 keeps the numbers equally wide, so text order and number order agree.
    names.push_back("/d/f" + std::to_string(1000 + i));
    fs.Add(names.back(), status);
  }
  fs.FailWrites(names[200], EBUSY);
  const Shown shown = RunWindowBatch(fs, names, 3);
  // Indices 0 to 200 make 201 writes: the fake records the failing attempt too, and nothing after
  // it.
  EXPECT_EQ(fs.writes, std::vector<std::string>(names.begin(), names.begin() + 201));
  ASSERT_EQ(shown.messages.size(), 1u);
  // The entry after the failure keeps its time, even if a worker had already read it.
  EXPECT_EQ(fs.StatusOf(names[201]).m_mtime.Seconds(), testing::kSummerFile);
}

}  // namespace
}  // namespace tempalor::logic
