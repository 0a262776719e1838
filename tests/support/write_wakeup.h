// Looking at the wakeup timer of write_to_stream (stream_output.h) from a
// test, its signal held back so that it cannot cut the test's own calls
// short.
#pragma once

#include <signal.h>
#include <sys/time.h>
#include <time.h>

#include "platform/stream_output.h"

namespace vane::test {

// Holds SIGALRM back in this thread for its lifetime; on the way out stops
// the timer and takes a signal that has come meanwhile.
class AlarmHeld {
public:
    AlarmHeld() {
        sigset_t alarm;
        sigemptyset(&alarm);
        sigaddset(&alarm, SIGALRM);
        pthread_sigmask(SIG_BLOCK, &alarm, &saved_);
    }
    ~AlarmHeld() {
        end_write_wakeup();
        sigset_t alarm;
        sigemptyset(&alarm);
        sigaddset(&alarm, SIGALRM);
        struct timespec none {};
        while (sigtimedwait(&alarm, nullptr, &none) == SIGALRM) {
        }
        pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
    }
    AlarmHeld(const AlarmHeld&) = delete;
    AlarmHeld& operator=(const AlarmHeld&) = delete;

private:
    sigset_t saved_;
};

// Whether the timer runs.
inline bool wakeup_timer_runs() {
    struct itimerval t {};
    getitimer(ITIMER_REAL, &t);
    return t.it_value.tv_sec != 0 || t.it_value.tv_usec != 0;
}

// Whether the wakeup is due: its timer runs, or (on a machine slow enough)
// its signal, held back, has come already.
inline bool wakeup_due() {
    sigset_t pending;
    sigpending(&pending);
    return wakeup_timer_runs() || sigismember(&pending, SIGALRM) == 1;
}

}  // namespace vane::test
