#include "app/form72.h"
#include "platform/ini_file.h"

namespace kestrel {

namespace {
constexpr std::string_view kSection = "Form";
}  // namespace

std::string TForm72::PlacementFile() const {
  std::string path = services_.ExecutablePath();
  // The extension is what follows the last dot of the file name itself, not of a folder.
  const std::size_t name = path.find_last_of("/\\:");
  const std::size_t dot = path.rfind('.');
  if (dot != std::string::npos && (name == std::string::npos || dot > name)) path.erase(dot);
  return path + ".ini";
}

void TForm72::FormCreate() {
  IniFile ini;
  ini.Load(PlacementFile());  // a missing or unreadable file leaves every default in place
  const ScreenSize screen = services_.PrimaryScreenSize();
  // C++ integer division truncates toward zero, as the centring rule asks.
  Left = ini.ReadInteger(kSection, "Left", (screen.width - Width) / 2);
  Top = ini.ReadInteger(kSection, "Top", (screen.height - Height) / 2);
  // Pulled back onto the primary screen's right and bottom edges; there is no lower bound.
  if (static_cast<long long>(Left) + Width > screen.width) Left = screen.width - Width;
  if (static_cast<long long>(Top) + Height > screen.height) Top = screen.height - Height;
  // CheckBox1 as it was left; the next pass of the message pump connects it to the host.
  CheckBox1.SetChecked(ini.ReadInteger(kSection, "Live", 0) == 1);
  language_ = ChooseLanguage(ini.ReadString(kSection, "Language").value_or(""),
                             services_.UserInterfaceIsJapanese());
}

void TForm72::FormDestroy() {
  closed_ = true;
  live_.reset();  // the window closes: the host's events are let go with it
  StopWatchingUndo();
  const std::string path = PlacementFile();
  IniFile ini;
  ini.Load(path);  // other sections and keys of the file are kept
  ini.WriteInteger(kSection, "Left", Left);
  ini.WriteInteger(kSection, "Top", Top);
  // Written once it was ever on, so that a file of a tool that never used it stays as it was.
  if (CheckBox1.Checked() || ini.ReadString(kSection, "Live")) {
    ini.WriteInteger(kSection, "Live", CheckBox1.Checked() ? 1 : 0);
  }
  ini.Save(path);
}

}  // namespace kestrel
