#include "CvFreezeWatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <pthread.h>
#include <semaphore.h>
#include <thread>

namespace {

constexpr int kMaxFrames = 64;

// Filled by the signal handler on the frozen thread, read by the watcher once it was posted.
void* g_frozenFrames[kMaxFrames];
volatile sig_atomic_t g_frozenCount = 0;
sem_t g_stackTaken;
pthread_t g_userInterfaceThread;
// Answered by a queued call that may run after its watcher is gone, so it lives as long as the process.
std::atomic<bool> g_pingPending{false};

int stackSignal()
{
    return SIGRTMIN + 3;
}

void onStackSignal(int)
{
    g_frozenCount = TCvStackTrace::CaptureRaw(g_frozenFrames, kMaxFrames);
    sem_post(&g_stackTaken);
}

// The frozen thread's stack, without the signal handler's frames; empty when it did not answer.
TCvStackTrace::Addresses userInterfaceStack()
{
    g_frozenCount = 0;
    if (pthread_kill(g_userInterfaceThread, stackSignal()) != 0)
        return {};
    timespec until{};
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += 2;
    while (sem_timedwait(&g_stackTaken, &until) != 0)
        if (errno != EINTR)
            return {};
    TCvStackTrace::Addresses addresses;
    for (int i = 2; i < g_frozenCount; ++i) // the handler and the signal's return frame
        addresses << reinterpret_cast<quintptr>(g_frozenFrames[i]);
    return addresses;
}

class Watcher
{
public:
    Watcher(int timeoutMs, TCvFreezeWatch::FreezeHandler onFreeze)
        : m_timeoutMs(timeoutMs), m_onFreeze(std::move(onFreeze)), m_thread([this] { Run(); })
    {
    }
    ~Watcher()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

private:
    void Run()
    {
        const auto interval = std::chrono::milliseconds(qBound(20, m_timeoutMs / 4, 1000));
        QElapsedTimer clock;
        clock.start();
        qint64 askedAt = 0;
        bool reported = false;
        std::unique_lock lock(m_mutex);
        while (!m_wake.wait_for(lock, interval, [this] { return m_stopping; })) {
            if (!g_pingPending.load()) {
                reported = false;
                g_pingPending = true;
                askedAt = clock.elapsed();
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [] { g_pingPending = false; }, Qt::QueuedConnection);
                continue;
            }
            const qint64 waited = clock.elapsed() - askedAt;
            if (reported || waited < m_timeoutMs)
                continue;
            reported = true;
            lock.unlock();
            m_onFreeze(userInterfaceStack(), static_cast<int>((waited + 500) / 1000));
            lock.lock();
        }
    }

    const int m_timeoutMs;
    const TCvFreezeWatch::FreezeHandler m_onFreeze;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

std::unique_ptr<Watcher> g_watcher;

} // namespace

void TCvFreezeWatch::Start(int timeoutMs, FreezeHandler onFreeze)
{
    Stop();
    static const bool prepared = [] {
        sem_init(&g_stackTaken, 0, 0);
        struct sigaction action
        {
        };
        action.sa_handler = onStackSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(stackSignal(), &action, nullptr);
        void* warmUp[1]; // the first stack walk loads its library; never inside the handler
        TCvStackTrace::CaptureRaw(warmUp, 1);
        return true;
    }();
    (void)prepared;
    g_userInterfaceThread = pthread_self();
    g_pingPending = false;
    g_watcher = std::make_unique<Watcher>(timeoutMs, std::move(onFreeze));
}

void TCvFreezeWatch::Stop()
{
    g_watcher.reset();
}

bool TCvFreezeWatch::Running()
{
    return g_watcher != nullptr;
}
