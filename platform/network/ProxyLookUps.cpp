/*
 * Answers proxy questions through one helper program that reads a line per question and writes a
 * line per answer. ask() queues a line and returns its number, and next() starts the program when
 * needed and writes only the first queued line, one at a time. received() splits the output into
 * lines, each answering the first question through proxyFromText(). If the program ends, fails,
 * speaks unasked or sends too long a line, ended() answers every waiting question with nullopt.
 */
#include "platform/network/ProxyLookUps.h"

#include "platform/network/ProxyChoice.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>

#include <sys/prctl.h>

#include <csignal>
#include <utility>

namespace platform {

namespace {

// Output that reaches 4 KiB with no newline ends the program.
constexpr qsizetype MaximumAnswerLength = 4 * 1024;

// A QPointer, so that once the object is deleted with the application the next of() makes a new
// one; later calls ignore `program`.
QPointer<ProxyLookUps> service;

} // namespace

ProxyLookUps* ProxyLookUps::of(const QString& program)
{
    if (!service)
        service = new ProxyLookUps(program);
    return service;
}

ProxyLookUps::ProxyLookUps(const QString& program) : QObject(QCoreApplication::instance()), program_(program)
{
}

ProxyLookUps::~ProxyLookUps()
{
    stop();
    // Killed: this is only the wait for the system to reap it.
    for (QProcess* process : findChildren<QProcess*>(Qt::FindDirectChildrenOnly))
        process->waitForFinished(1000);
}

quint64 ProxyLookUps::ask(const QUrl& address, Answer answer)
{
    QByteArray line = address.toEncoded();
    for (const char* name : proxyVariables) {
        if (qEnvironmentVariableIsSet(name))
            line += '\t' + QByteArray(name) + '=' + qgetenv(name).toPercentEncoding();
    }
    // Numbers start at 1, so 0 is never a question's number.
    questions_.append({++count_, line + '\n', std::move(answer)});
    // Never answered from inside ask().
    QTimer::singleShot(0, this, [this] { next(); });
    return count_;
}

void ProxyLookUps::withdraw(quint64 question)
{
    for (qsizetype i = 0; i < questions_.size(); ++i) {
        if (questions_[i].number != question)
            continue;
        // A question not yet written is just removed; withdrawing the one being answered kills the
        // program, and a fresh one is started for the rest.
        if (i == 0 && sent_) {
            // The program may wait on the network for this one for good.
            stop();
            questions_.removeFirst();
            QTimer::singleShot(0, this, [this] { next(); });
        } else {
            questions_.removeAt(i);
        }
        return;
    }
}

void ProxyLookUps::next()
{
    if (sent_ || questions_.isEmpty())
        return;
    if (!process_) {
        process_ = new QProcess(this);
        process_->setProgram(program_);
        process_->setStandardErrorFile(QProcess::nullDevice());
        // Nor may it outlive the application, whatever way that ends.
        process_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        connect(process_, &QProcess::readyReadStandardOutput, this, &ProxyLookUps::received);
        connect(process_, &QProcess::finished, this, &ProxyLookUps::ended);
        connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart || error == QProcess::WriteError)
                ended();
        });
        output_.clear();
        process_->start();
        // A start that fails at once goes through errorOccurred to ended(), which clears process_
        // and answers every question with nullopt.
        if (!process_)
            return; // failed at once
    }
    sent_ = true;
    process_->write(questions_.first().line);
}

void ProxyLookUps::received()
{
    while (process_ && process_->bytesAvailable() > 0) {
        char buffer[512];
        const qint64 size = process_->read(buffer, sizeof buffer);
        if (size <= 0)
            return;
        output_.append(buffer, size);
        // process_ is checked again on each line because an answer callback or ended() may have
        // stopped it.
        for (qsizetype end; process_ && (end = output_.indexOf('\n')) >= 0;) {
            const QByteArray answer = output_.left(end);
            output_.remove(0, end + 1);
            if (!sent_ || questions_.isEmpty()) {
                ended(); // unasked
                return;
            }
            const Question question = questions_.takeFirst();
            // sent_ is cleared before the callback so that next() afterwards can write the
            // following question.
            sent_ = false;
            question.answer(proxyFromText(answer));
            next();
        }
        if (output_.size() > MaximumAnswerLength) {
            ended();
            return;
        }
    }
}

// The program ended, failed to start, or said what it should not: the
// questions it had are not answered.
void ProxyLookUps::ended()
{
    stop();
    // The queue is emptied before the callbacks run, so a callback that asks again starts a new
    // queue.
    const QList<Question> unanswered = std::exchange(questions_, {});
    for (const Question& question : unanswered)
        question.answer(std::nullopt);
}

void ProxyLookUps::stop()
{
    sent_ = false;
    output_.clear();
    QProcess* const process = std::exchange(process_, nullptr);
    if (!process)
        return;
    // Disconnected first, so late output or a finished signal from this process never reaches the
    // object; a running process is killed and deleted once it finishes.
    process->disconnect(this);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->kill();
}

} // namespace platform
