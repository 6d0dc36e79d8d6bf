/*
 * Hands a report request to a separate viewer program over a local channel, starting that program
 * when nobody answers there. A request becomes one encoded line; the connection is opened or
 * reused, the line sent, and the single line that comes back decides the result. The connection
 * and the child process outlive a request, so the next one can reuse them. Waiting is done in
 * nested event loops, which keep the window painting while user input is dropped. Failures reach
 * the caller as std::runtime_error with a Portuguese message.
 */
#include "runner/ViewerLauncher.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <stdexcept>

#include "os/LocalChannel.h"
#include "os/LocalClient.h"
#include "os/Process.h"
#include "os/UserId.h"
#include "runner/Protocol.h"

namespace runner {

namespace {

// Being noreturn, it can end a function or switch case that would otherwise have to return a
// value.
[[noreturn]] void fail(const QString& text) { throw std::runtime_error(text.toStdString()); }

// While it lives every user input event of the program is dropped. At its
// end the input the system still holds is fetched and dropped too.
class DropUserInput : public QObject {
 public:
  DropUserInput() { QCoreApplication::instance()->installEventFilter(this); }
  // The pending events are processed while the filter is still installed, so queued clicks and
  // keys are swallowed; removing it first would deliver them.
  ~DropUserInput() override {
    QCoreApplication::processEvents();
    QCoreApplication::instance()->removeEventFilter(this);
  }

 protected:
  // Returning true stops the event before its receiver sees it. Paints, timers and socket events
  // pass, and the nested loops depend on them.
  bool eventFilter(QObject*, QEvent* e) override { return isUserInput(e->type()); }
};

// Thrown inside exchange() when the connection went away: the caller may
// start over once with a fresh viewer.
struct Disconnected {};

}  // namespace

bool isUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
      return true;
    default:
      return false;
  }
}

// A non-empty RELCP_VIEWER wins; otherwise the viewer is looked for beside the running program.
// Whether the file exists is checked in startViewer().
QString defaultViewerProgram() {
  const QString env = qEnvironmentVariable("RELCP_VIEWER");
  if (!env.isEmpty()) return env;
  const QString exe = os::programFileName(QStringLiteral("relcp-viewer"));
  return QDir(QCoreApplication::applicationDirPath()).filePath(exe);
}

ViewerLauncher::ViewerLauncher(QString serverName, QString program)
    : serverName_(serverName.isEmpty() ? proto::defaultServerName() : std::move(serverName)),
      program_(program.isEmpty() ? defaultViewerProgram() : std::move(program)) {}

ViewerLauncher::~ViewerLauncher() { closeViewer(); }

// True only for a process this object started: a viewer found already listening leaves process_
// null.
bool ViewerLauncher::startedViewer() const { return process_ && process_->state() != QProcess::NotRunning; }

// Worked out on first use and then kept. Messages that read channel_ directly rely on this having
// been called before them.
QString ViewerLauncher::channel() {
  if (channel_.isEmpty()) {
    QString why;
    const auto name = proto::channelName(serverName_, &why);
    if (!name) fail(why);
    channel_ = *name;
  }
  return channel_;
}

// On true, socket_ holds the open connection. On false it is null, and impostor_ tells the cases
// apart: set when another user's process listens, untouched when the connection simply failed.
bool ViewerLauncher::connectOnce() {
  socket_ = std::make_unique<os::LocalClient>(proto::kMaxLine);
  if (socket_->connectTo(channel(), 1000)) {
    // The system's word on who listens: a process of another user gets
    // neither the request (paths, period) nor a say in what we show.
    std::string who;
    if (os::peerIsThisUser(socket_->nativeHandle(), false, &who)) return true;
    impostor_ = QStringLiteral("O canal do visualizador de relatórios %1 é de outro usuário (%2); a conexão foi recusada "
                               "e nada foi enviado. Feche o programa desse usuário ou avise o administrador.")
                    .arg(channel_, QString::fromStdString(who));
  }
  socket_.reset();
  return false;
}

// Called after a failed connection and before a start, so that a name held by something else is
// reported by what holds it, not as a viewer that never became ready.
void ViewerLauncher::checkNameFree() {
  std::string what;
  if (os::channelHolder(QFile::encodeName(channel()).toStdString(), &what) == os::ChannelHolder::Other)
    fail(QStringLiteral("O nome do canal do visualizador de relatórios %1 está ocupado por %2; ele não foi usado nem "
                        "removido. Remova-o ou avise o administrador.")
             .arg(channel_, QString::fromStdString(what)));
}

// Returns only with socket_ connected; every other outcome throws.
void ViewerLauncher::startViewer() {
  const QFileInfo fi(program_);
  if (!fi.isFile() || !fi.isExecutable())
    fail(QStringLiteral("Programa do visualizador de relatórios não encontrado: %1").arg(program_));
  if (process_ && process_->state() != QProcess::NotRunning) {
    // Ours but not answering: it is stuck; replace it.
    process_->kill();
    process_->waitForFinished(2000);
  }
  process_ = std::make_unique<QProcess>();
  process_->setProcessChannelMode(QProcess::ForwardedChannels);
  process_->setProgram(program_);
  // The child gets the resolved channel name, the same one connectOnce() tries.
  process_->setArguments({QStringLiteral("--server"), channel()});
  process_->start();
  if (!process_->waitForStarted(startMs_))
    fail(QStringLiteral("Não foi possível iniciar o visualizador de relatórios %1: %2")
             .arg(program_, process_->error() == QProcess::FailedToStart
                                ? QStringLiteral("o programa não pôde ser executado (sem permissão ou arquivo inválido)")
                                : QStringLiteral("o programa não respondeu ao iniciar")));

  // Wait until it listens, repainting the window meanwhile.
  QEventLoop loop;
  QTimer tick;
  QElapsedTimer clock;
  clock.start();
  bool ready = false;
  // The connection is tried before the clock is looked at, so a viewer that becomes ready on the
  // last tick still counts.
  QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
    if (connectOnce()) {
      ready = true;
      loop.quit();
    } else if (!impostor_.isEmpty() || process_->state() == QProcess::NotRunning || clock.elapsed() > startMs_) {
      loop.quit();
    }
  });
  tick.start(50);
  loop.exec();
  if (ready) return;
  if (!impostor_.isEmpty()) fail(impostor_);
  if (process_->state() == QProcess::NotRunning)
    fail(QStringLiteral("O visualizador de relatórios %1 terminou ao iniciar (código %2).").arg(program_).arg(process_->exitCode()));
  fail(QStringLiteral("O visualizador de relatórios %1 não ficou pronto a tempo.").arg(program_));
}

// Sends one line and returns one line. Disconnected means the caller may retry on a new
// connection; a runtime_error is final.
QByteArray ViewerLauncher::exchange(const QByteArray& line) {
  if (!socket_ || !socket_->isConnected()) throw Disconnected{};
  os::LocalClient* s = socket_.get();
  if (!s->sendBytes(line, 2000)) {
    if (!s->isConnected()) throw Disconnected{};
    // Half a request may have gone: this connection is of no further use.
    socket_.reset();
    fail(QStringLiteral("O visualizador de relatórios %1 não respondeu.").arg(program_));
  }

  // An answer that is already there is taken at once, without entering the loop.
  std::optional<QByteArray> reply = s->nextLine();
  if (!reply && s->isConnected()) {
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(s, &os::LocalClient::dataArrived, &loop, [&] {
      // An incomplete line gives nothing and the wait goes on. The timer is not restarted by
      // arriving data, so replyMs_ bounds the whole wait.
      reply = s->nextLine();
      if (reply || !s->isConnected()) loop.quit();
    });
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    timeout.start(replyMs_);
    loop.exec();
  }
  // Looked at before the connection state: an answer that arrived just before the viewer closed
  // still counts.
  if (reply) {
    // A line cut at the limit: its rest would pass for the next answer.
    if (!reply->endsWith('\n')) socket_.reset();
    return *reply;
  }
  if (!s->isConnected()) throw Disconnected{};
  // The answer may yet arrive, and on a kept connection it would be read as the reply to the next
  // request.
  socket_.reset();
  fail(QStringLiteral("O visualizador de relatórios %1 não respondeu.").arg(program_));
}

// True when the viewer took the request, false when it is busy or another launch is still waiting.
bool ViewerLauncher::launch(const RunRequest& req) {
  // The nested event loops can run code that calls launch() again; that call returns here without
  // touching the shared socket.
  if (waiting_) return false;
  waiting_ = true;
  // Clears the flag on exceptions too. It is declared before the input filter and so destroyed
  // after it: events processed by the filter's destructor still find waiting_ set.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{waiting_};
  // Input held back until the wait ends would then act on whatever is under
  // the pointer: it is dropped instead.
  const DropUserInput drop;

  proto::Message load;
  load.type = proto::Type::Load;
  load.request = req;
  const QByteArray line = proto::encode(load);

  QByteArray reply;
  // connectOnce() never clears this, so a refusal left from an earlier launch would end this one.
  impostor_.clear();
  // Attempt 0 may lose its connection and go round again; a loss on attempt 1 throws. Errors
  // raised by fail() are not caught here and end the loop at once.
  for (int attempt = 0;; ++attempt) {
    if (!socket_ || !socket_->isConnected()) {
      if (!connectOnce()) {
        if (!impostor_.isEmpty()) fail(impostor_);
        checkNameFree();
        startViewer();
      }
    }
    try {
      reply = exchange(line);
      break;
    } catch (const Disconnected&) {
      // The viewer we knew has gone (closed by the user): start over once.
      socket_.reset();
      if (attempt > 0) fail(QStringLiteral("A conexão com o visualizador de relatórios %1 foi perdida.").arg(program_));
    }
  }

  QString why;
  const auto m = proto::decode(reply, &why);
  if (!m) fail(QStringLiteral("Resposta inválida do visualizador de relatórios: %1").arg(why));
  switch (m->type) {
    case proto::Type::Ok: return true;
    case proto::Type::Busy: return false;
    case proto::Type::Error: fail(m->message);
    default: fail(QStringLiteral("Resposta inesperada do visualizador de relatórios."));
  }
}

// A viewer this object did not start is left running; only the connection to it is dropped. One it
// did start is asked to quit, given five seconds, then killed.
void ViewerLauncher::closeViewer() {
  if (!process_) {
    socket_.reset();
    return;
  }
  if (process_->state() != QProcess::NotRunning) {
    // The connection may have been dropped after a timeout, so a new one is tried to carry the
    // quit message. If that fails, the wait and kill below still apply.
    if (!socket_ || !socket_->isConnected()) connectOnce();
    if (socket_) {
      proto::Message quit;
      quit.type = proto::Type::Quit;
      socket_->sendBytes(proto::encode(quit), 2000);
    }
    if (!process_->waitForFinished(5000)) {
      process_->kill();
      process_->waitForFinished(2000);
    }
  }
  socket_.reset();
  process_.reset();
}

}  // namespace runner
