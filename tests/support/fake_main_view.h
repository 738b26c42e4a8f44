// A main window without a toolkit: it holds what the presenter sets, answers what it asks, and
// logs the calls whose order matters.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "logic/dialog_view.h"
#include "logic/resource_ids.h"

namespace tempalor::testing {

// The caption and text are owned copies, because ShowMessage gets views that need not outlive the
// call.
struct ShownMessage {
  logic::MessageIcon icon;
  std::string caption;
  std::string text;
};

// The controls of either dialog.
class FakeDialogView : public logic::DialogView {
 public:
  // An id never set reads as empty text. The lookup uses find, so reading adds no entry to texts
  // and a test can still tell an untouched control from one set to empty.
  std::string Text(int id) const override {
    auto it = texts.find(id);
    return it == texts.end() ? std::string() : it->second;
  }
  void SetText(int id, std::string_view text) override { texts[id] = std::string(text); }
  logic::CheckState Check(int id) const override {
    auto it = checks.find(id);
    return it == checks.end() ? logic::CheckState::Unchecked : it->second;
  }
  void SetCheck(int id, logic::CheckState state) override { checks[id] = state; }
  bool IsEnabled(int id) const override {
    auto it = enabled.find(id);
    return it == enabled.end() || it->second;  // every control starts enabled
  }
  void SetEnabled(int id, bool on) override { enabled[id] = on; }
  void SetFocus(int id) override { focus = id; }
  int FocusedControl() const override { return focus; }

  bool Checked(int id) const { return Check(id) == logic::CheckState::Checked; }

  std::map<int, std::string> texts;
  std::map<int, logic::CheckState> checks;
  std::map<int, bool> enabled;
  // Holds kNoId until SetFocus is called. SetFocus takes any id, even that of a disabled control.
  int focus = logic::kNoId;
};

// Controls() returns the object itself, so a test reads and presets texts, checks and enabled
// directly on the view it hands to the presenter.
class FakeMainView final : public FakeDialogView, public logic::MainView {
 public:
  logic::DialogView& Controls() override { return *this; }
  const logic::DialogView& Controls() const override { return *this; }
  void SetTitle(std::string_view text) override {
    title = text;
    log.push_back("title");
  }
  void SetTopmost(bool on) override { topmost = on; }
  // With can_place false the move is refused: the frame and the log stay as they were. Otherwise
  // right and bottom are shifted first, while left and top still hold the old position; set the
  // other way round, the difference would be zero and the window would change size. Moving left
  // from 0 to 100 takes right from 480 to 580.
  bool MoveWindow(int left, int top) override {
    if (!can_place) return false;
    frame.right += left - frame.left;
    frame.bottom += top - frame.top;
    frame.left = left;
    frame.top = top;
    log.push_back("move");
    return true;
  }
  // Leaves frame alone, so centring shows only in the log.
  void CentreWindow() override { log.push_back("centre"); }
  WindowRect FrameRect() const override { return frame; }
  bool IsMinimisedOrMaximised() const override { return minimised; }
  void AddSystemMenuEntry(unsigned command, std::string_view text) override {
    menu.emplace_back(command, std::string(text));
  }
  // An index into the old list means nothing in the new one, so the selection goes back to -1,
  // none.
  void SetListEntries(EntryList list) override {
    entries = std::move(list);
    selection = -1;
  }
  const EntryList& ListEntries() const override { return entries; }
  int ListSelection() const override { return selection; }
  void SetListSelection(int index) override { selection = index; }
  void RepaintNow(int id) override { repaints.push_back(id); }
  void ShowMessage(logic::MessageIcon icon, std::string_view caption,
                   std::string_view text) override {
    // The message is stored before the hook runs, so the hook finds it in messages. The reference
    // it receives points into that vector and holds only until another message is added.
    messages.push_back({icon, std::string(caption), std::string(text)});
    log.push_back("message");
    if (on_message) on_message(messages.back());
  }
  std::optional<std::vector<std::string>> ChooseFiles(std::string_view title_text) override {
    picker_titles.emplace_back(title_text);
    // The hook runs before the answer is read, so it may still set picker_answer. The answer is
    // returned as a copy and serves later calls too; left unset, it is nullopt.
    if (on_picker) on_picker();
    return picker_answer;
  }
  void RunOptionsDialog(logic::OptionValues& values) override {
    ++options_runs;
    // The hook edits the caller's values in place. Without one they stay unchanged, but the run is
    // counted.
    if (options_answer) options_answer(values);
  }

  std::string title;
  bool topmost = false;
  bool can_place = true;
  bool minimised = false;
  WindowRect frame{0, 0, 480, 260};
  std::vector<std::pair<unsigned, std::string>> menu;
  EntryList entries;
  int selection = -1;
  std::vector<int> repaints;
  std::vector<ShownMessage> messages;
  std::function<void(const ShownMessage&)> on_message;
  std::vector<std::string> picker_titles;
  std::optional<std::vector<std::string>> picker_answer;
  // Each hook runs while its box or dialog is "open", before it closes.
  std::function<void()> on_picker;
  int options_runs = 0;
  std::function<void(logic::OptionValues&)> options_answer;
  std::vector<std::string> log;
};

}  // namespace tempalor::testing
