#pragma once

#include <QEventLoop>
#include <QTimer>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>

// Runs a task to its end in a nested event loop and returns its result or
// rethrows its exception. (QCoro's own waitFor never returns when the task
// throws, which is exactly the case these tests care about.)
namespace updatetest {

namespace detail {
template <typename T>
QCoro::Task<> drive(QCoro::Task<T> task, QEventLoop* loop, bool* done, std::exception_ptr* error,
                    std::optional<T>* result) {
    try {
        result->emplace(co_await task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}

inline QCoro::Task<> driveVoid(QCoro::Task<void> task, QEventLoop* loop, bool* done,
                               std::exception_ptr* error) {
    try {
        co_await task;
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}
} // namespace detail

template <typename T> T run(QCoro::Task<T> task) {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::optional<T> result;
    detail::drive(std::move(task), &loop, &done, &error, &result);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void run(QCoro::Task<void> task) {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    detail::driveVoid(std::move(task), &loop, &done, &error);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
}

} // namespace updatetest
