/*
 * Reads the placement file once, at construction, and when it names a journal that can be opened,
 * wraps the given services and object factory so that both share one Journal. services() and
 * objects() then hand out the wrappers, otherwise the originals. Both originals are held by
 * reference and must outlive this object.
 */
#include "app/session_journal.h"

#include <filesystem>
#include <fstream>

#include "host/journal.h"
#include "platform/ini_file.h"

namespace kestrel {

// Each member is made from those above it, and destruction runs the other way, so the stream
// closes last.
struct SessionJournal::On {
  std::ofstream out;
  std::optional<JsonLinesSink> sink;
  std::shared_ptr<Journal> journal;
  std::optional<JournalServices> services;
  std::optional<JournalObjectFactory> objects;
};

namespace {

// The char8_t string makes path read the bytes as UTF-8 and not in the platform's narrow encoding.
std::filesystem::path Utf8Path(const std::string& s) {
  return std::filesystem::path(std::u8string(s.begin(), s.end()));
}

}  // namespace

SessionJournal::SessionJournal(Services& inner, ObjectFactory& innerObjects,
                               std::string_view program)
    : inner_(inner), innerObjects_(innerObjects) {
  // The placement file, found as the form finds it (the executable's name with ".ini").
  std::string ini = inner.ExecutablePath();
  // A dot counts only after the last separator: "/opt/a.d/tool" gives "/opt/a.d/tool.ini", and
  // "/opt/tool.exe" gives "/opt/tool.ini".
  const std::size_t name = ini.find_last_of("/\\:");
  const std::size_t dot = ini.rfind('.');
  if (dot != std::string::npos && (name == std::string::npos || dot > name)) ini.erase(dot);
  ini += ".ini";
  IniFile settings;
  settings.Load(ini);
  const std::optional<std::string> file = settings.ReadString("Journal", "File");
  if (!file || file->empty()) return;
  std::filesystem::path path = Utf8Path(*file);
  if (path.is_relative()) path = Utf8Path(ini).parent_path() / path;
  const std::u8string text = path.u8string();
  const std::string shown(text.begin(), text.end());
  auto on = std::make_unique<On>();
  on->out.open(path, std::ios::binary | std::ios::trunc);
  if (!on->out) {
    failed_ = shown;
    return;
  }
  file_ = shown;
  on->sink.emplace(on->out, program);
  on->journal = Journal::Make(&*on->sink);
  on->services.emplace(inner_, on->journal);
  on->objects.emplace(innerObjects_, on->journal);
  // Moving the unique_ptr leaves the struct in place, so the sink's address given to the journal
  // stays valid.
  on_ = std::move(on);
}

SessionJournal::~SessionJournal() = default;

Services& SessionJournal::services() noexcept {
  if (on_) return *on_->services;
  return inner_;
}

ObjectFactory& SessionJournal::objects() noexcept {
  if (on_) return *on_->objects;
  return innerObjects_;
}

void SessionJournal::Attach(TForm72& form) {
  // Comes before the test of on_, which is null after a failed open.
  if (!failed_.empty()) form.Status.SetText(form.Say(status::kJournalNotWritten, {failed_}));
  if (!on_) return;
  form.onUserInput = [journal = on_->journal](std::string_view op, std::string_view control,
                                              const Variant& v) {
    journal->NoteUser(op, control, v.IsEmpty() ? std::vector<Variant>{} : std::vector{v});
  };
}

}  // namespace kestrel
