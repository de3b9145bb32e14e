#include "platform/BoundedProcess.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

// What is kept of each output; the rest is read and dropped.
constexpr qsizetype KeptOutput = 4096;

class Pipe
{
public:
    Pipe() { m_ok = ::pipe2(m_ends, O_CLOEXEC) == 0; }
    ~Pipe()
    {
        CloseRead();
        CloseWrite();
    }
    Pipe(const Pipe &) = delete;
    Pipe &operator=(const Pipe &) = delete;

    bool Ok() const { return m_ok; }
    int Read() const { return m_ends[0]; }
    int Write() const { return m_ends[1]; }
    void CloseRead() { Close(m_ends[0]); }
    void CloseWrite() { Close(m_ends[1]); }

private:
    static void Close(int &end)
    {
        if (end >= 0)
            ::close(end);
        end = -1;
    }

    int m_ends[2] = {-1, -1};
    bool m_ok = false;
};

void SetLimit(int resource, qint64 bytes)
{
    if (bytes <= 0)
        return;
    const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    ::setrlimit(resource, &limit);
}

// In the child between fork and exec: only calls that are safe there.
[[noreturn]] void ExecChild(const char *program,
                            char *const arguments[],
                            int output,
                            int errorOutput,
                            const BoundedProcessLimits &limits,
                            pid_t parent)
{
    // A program killed while it waits takes the child with it, so that a
    // reader never goes on alone with the files it was given. The parent
    // may have gone before the signal was asked for: then nobody sends it.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
        ::_exit(127);
    const int input = ::open("/dev/null", O_RDONLY);
    if (input < 0 || ::dup2(input, STDIN_FILENO) < 0 || ::dup2(output, STDOUT_FILENO) < 0
        || ::dup2(errorOutput, STDERR_FILENO) < 0)
        ::_exit(127);
    // Nothing of this process (its database, its settings) reaches the child.
    ::close_range(3, ~0U, 0);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    SetLimit(RLIMIT_AS, limits.MemoryBytes);
    SetLimit(RLIMIT_FSIZE, limits.FileBytes);
    // A child that stops reading the clock still meets the CPU limit.
    const rlimit cpu{static_cast<rlim_t>(limits.Seconds) + 1,
                     static_cast<rlim_t>(limits.Seconds) + 2};
    ::setrlimit(RLIMIT_CPU, &cpu);
    char *const environment[] = {nullptr};
    ::execve(program, arguments, environment);
    ::_exit(127);
}

// Reads what is there; false at the end of the output.
bool Drain(int descriptor, QByteArray &kept, qint64 &total)
{
    char buffer[8192];
    for (;;) {
        const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count > 0) {
            total += count;
            if (kept.size() < KeptOutput)
                kept.append(buffer, std::min<qsizetype>(count, KeptOutput - kept.size()));
            continue;
        }
        if (count == 0)
            return false;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

} // namespace

BoundedProcessResult RunBoundedProcess(const QString &program,
                                       const QStringList &arguments,
                                       const BoundedProcessLimits &limits)
{
    BoundedProcessResult result;
    // Everything the child needs is made before the fork.
    const QByteArray programPath = QFile::encodeName(program);
    std::vector<QByteArray> texts{programPath};
    for (const QString &argument : arguments)
        texts.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    Pipe output;
    Pipe errorOutput;
    if (!output.Ok() || !errorOutput.Ok()) {
        result.StartFailure = QString::fromLocal8Bit(std::strerror(errno));
        return result;
    }
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        result.StartFailure = QString::fromLocal8Bit(std::strerror(errno));
        return result;
    }
    if (child == 0)
        ExecChild(programPath.constData(),
                  argv.data(),
                  output.Write(),
                  errorOutput.Write(),
                  limits,
                  parent);
    output.CloseWrite();
    errorOutput.CloseWrite();
    ::fcntl(output.Read(), F_SETFL, O_NONBLOCK);
    ::fcntl(errorOutput.Read(), F_SETFL, O_NONBLOCK);

    QElapsedTimer clock;
    clock.start();
    const qint64 deadline = qint64{limits.Seconds} * 1000;
    qint64 outputBytes = 0;
    qint64 errorBytes = 0;
    bool outputOpen = true;
    bool errorOpen = true;
    bool stop = false;
    while ((outputOpen || errorOpen) && !stop) {
        const qint64 left = deadline - clock.elapsed();
        if (left <= 0) {
            result.TimedOut = true;
            break;
        }
        pollfd ends[2] = {{outputOpen ? output.Read() : -1, POLLIN, 0},
                          {errorOpen ? errorOutput.Read() : -1, POLLIN, 0}};
        const int ready = ::poll(ends, 2, static_cast<int>(std::min<qint64>(left, 1000)));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        if (outputOpen && ends[0].revents)
            outputOpen = Drain(output.Read(), result.Output, outputBytes);
        if (errorOpen && ends[1].revents)
            errorOpen = Drain(errorOutput.Read(), result.ErrorOutput, errorBytes);
        if (errorBytes > limits.ErrorOutputBytes) {
            result.ErrorOutputOverflowed = true;
            stop = true;
        }
    }
    // Both outputs closed: the child is ending; it still has until the
    // deadline to do so.
    int status = 0;
    pid_t ended = 0;
    while (!result.TimedOut && !stop && (ended = ::waitpid(child, &status, WNOHANG)) == 0) {
        if (clock.elapsed() >= deadline)
            result.TimedOut = true;
        else
            ::usleep(2000);
    }
    if (ended <= 0) {
        ::kill(child, SIGKILL);
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (result.TimedOut || result.ErrorOutputOverflowed)
        return result;
    if (WIFSIGNALED(status))
        result.Signal = WTERMSIG(status);
    else if (WIFEXITED(status))
        result.ExitCode = WEXITSTATUS(status);
    if (result.ExitCode == 127 && outputBytes == 0 && errorBytes == 0)
        result.StartFailure = u"The program "_s + program + u" cannot be started"_s;
    return result;
}

} // namespace Quarn
