#pragma once
// The seams through which tests and the demo drive the in-process workstation:
// the fixture that fills it, the journal of what the plug-in sent, and the
// responder that answers every message box and modal dialog.
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

class QWidget;

namespace host {

// Replace the whole workstation model (instruction book, reference data, configuration,
// headers, settings, strategies, instances) from a fixture; false and a readable error on bad input.
bool loadFixture(const QString &path, QString *error);
bool loadFixture(const QJsonObject &fixture, QString *error);
// An empty workstation (no instructions, no reference data).
void resetWorkstation();

// Every request that left the plug-in, oldest first. `name` is the host function's own name,
// `args` its arguments in call order, `answer` what the host returned.
struct Request {
    QString name;
    QVariantList args;
    QVariant answer;
    QDateTime time;  // when it was sent
    QString origin;  // instance id of the page it came from, when the user-interface thread knows it
};
QList<Request> journal();
QList<Request> journal(const QString &name); // only the requests of that name
void clearJournal();
void record(const QString &name, const QVariantList &args, const QVariant &answer = QVariant());

// Every message box and modal exec() asks the responder; no responder means real modal windows.
struct Prompt {
    enum Kind { Question, Tip, Warning, Modal };
    Kind kind;
    QString text;
    QWidget *widget;
    int flag;
};
using Responder = std::function<int(const Prompt &)>;
void setResponder(Responder responder);
bool hasResponder();
// Asks the responder; `fallback` runs the real window when none is installed.
int ask(const Prompt &prompt, const std::function<int()> &fallback);

// The synchronous order back end behind KrPresenterClass::sendRequest_Sync.
// It runs in the presenter's thread while the GUI thread waits, so it must not touch widgets.
using OrderBackend = std::function<int(const QVariant &message, QVariant &reply)>;
void setOrderBackend(OrderBackend backend); // an empty function restores the default back end
int sendOrder(const QVariant &message, QVariant &reply);

// The host's own threads (each presenter's, the book's, the market's, the order route's) end
// before the process does. Whoever starts one registers the function that stops and joins it;
// the functions run when the application quits (aboutToQuit), when the application object is
// destroyed (its post routines) and, at the latest, when the main thread calls exit()
// (returning from main does), before any object with static storage duration, Qt's or the
// host's, is destroyed. The last covers a host that keeps its application object in a static
// or never deletes it: its post routines then run after Qt's own statics began to go, or never.
// `stop` is kept once however often it is given; it runs in the main thread, returns once its
// threads have finished and does nothing when they are not running. The presenters' threads
// stop first (pages call into the desk's threads, never the other way round), then the rest,
// the latest registered first.
void stopAtExit(void (*stop)());
// Runs every registered stop now. A thread started afterwards is stopped again at exit.
void stopHostThreads();
// Lowers the calling thread's share of a busy core (its own niceness, 0 to 19): a worker that
// builds for seconds leaves the GUI thread the core whenever that has something to do.
void yieldToTheGui(int niceness);

} // namespace host
