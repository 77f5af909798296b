#pragma once

// The call journal of a front end, as the placement file asks for it:
//
//   [Journal]
//   File=kestrel-journal.jsonl
//
// A relative name is taken from the placement file's folder. Without the key the journal is off
// and the form gets the services and the object factory as they are.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/form72.h"

namespace kestrel {

class SessionJournal {
 public:
  // program: the front end's name, written in the journal's first line.
  SessionJournal(Services& inner, ObjectFactory& innerObjects, std::string_view program);
  ~SessionJournal();
  SessionJournal(const SessionJournal&) = delete;
  SessionJournal& operator=(const SessionJournal&) = delete;

  // The services and the object factory the form is to be made with.
  [[nodiscard]] Services& services() noexcept;
  [[nodiscard]] ObjectFactory& objects() noexcept;
  // Notes the person's clicks in the journal; says on the status line when the file named in the
  // placement file could not be written.
  void Attach(TForm72& form);

  // The journal file in use, or nothing when the journal is off.
  [[nodiscard]] const std::optional<std::string>& file() const noexcept { return file_; }

 private:
  // Apart, so that a front end's main file sees none of the journal's headers (the Win32 ones
  // rename MessageBox).
  struct On;
  Services& inner_;
  ObjectFactory& innerObjects_;
  std::optional<std::string> file_;
  std::string failed_;  // the file named that could not be opened
  std::unique_ptr<On> on_;
};

}  // namespace kestrel
