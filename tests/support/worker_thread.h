// A thread of its own that runs the tasks handed to it one at a time, so a
// test can come back to the same thread, and with it to the same host thread
// number, between steps taken elsewhere.
#pragma once

#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <queue>
#include <thread>
#include <type_traits>

namespace testing_support {

class WorkerThread {
public:
    WorkerThread() : thread_([this] { Loop(); }) {}
    ~WorkerThread() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Runs task on the worker and waits for its answer.
    template <typename Task>
    auto Run(Task task) -> std::invoke_result_t<Task> {
        std::packaged_task<std::invoke_result_t<Task>()> packaged(std::move(task));
        auto answer = packaged.get_future();
        {
            std::lock_guard<std::mutex> guard(lock_);
            tasks_.push([&packaged] { packaged(); });
        }
        wake_.notify_one();
        return answer.get();
    }

private:
    void Loop() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> guard(lock_);
                wake_.wait(guard, [this] { return stopping_ || !tasks_.empty(); });
                if (tasks_.empty()) return;
                task = std::move(tasks_.front());
                tasks_.pop();
            }
            task();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::queue<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::thread thread_;  // last: starts once the members above exist
};

}  // namespace testing_support
