/*
 * Answers platform calls from Qt and hands the rest to the wrapped services through
 * ForwardingServices. The Escape key is not polled: the object filters the application's events
 * and keeps the last press or release in a flag, so the answer changes only when Qt delivers
 * events, for instance during ProcessMessages. The application object must exist before the
 * constructor runs, or no filter is installed and the flag stays false.
 */
#include "app/qt/qt_services.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>
#include <QThread>

namespace kestrel::qtfront {

QtServices::QtServices(Services& embedded, std::function<void(std::uint32_t)> afterSleep)
    : ForwardingServices(embedded), afterSleep_(std::move(afterSleep)) {
  clock_.start();
  // Every key event of the application passes here, whichever window has the focus.
  if (QCoreApplication::instance() != nullptr)
    QCoreApplication::instance()->installEventFilter(this);
}

QtServices::~QtServices() {
  if (QCoreApplication::instance() != nullptr)
    QCoreApplication::instance()->removeEventFilter(this);
}

bool QtServices::eventFilter(QObject*, QEvent* event) {
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Some platforms repeat a held key as pairs of release and press; counting those releases
    // would show Escape as up while it is still down.
    if (key->key() == Qt::Key_Escape && !key->isAutoRepeat()) {
      escapeDown_ = event->type() == QEvent::KeyPress;
    }
  } else if (event->type() == QEvent::ApplicationDeactivate) {
    escapeDown_ = false;  // a release that happens elsewhere never reaches us
  }
  // False lets the event go on to its receiver, as the filter only watches.
  return false;
}

bool QtServices::IsEscapeDown() { return escapeDown_; }

std::uint32_t QtServices::TickCount() {
  // Wraps at 2^32 like the system's tick count.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(clock_.elapsed()));
}

void QtServices::Sleep(std::uint32_t milliseconds) {
  QThread::msleep(milliseconds);
  // Gets the time asked for, which can be a little less than the time slept.
  if (afterSleep_) afterSleep_(milliseconds);
}

void QtServices::ProcessMessages() {
  QCoreApplication::processEvents();
  ForwardingServices::ProcessMessages();
}

ScreenSize QtServices::PrimaryScreenSize() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return {};
  return {screen->geometry().width(), screen->geometry().height()};
}

void QtServices::MessageBox(std::string_view text) {
  QMessageBox::information(QApplication::activeWindow(), QStringLiteral("Kestrel"),
                           QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

std::string QtServices::ExecutablePath() {
  return QCoreApplication::applicationFilePath().toUtf8().toStdString();
}

}  // namespace kestrel::qtfront
