#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// Hands commands from one thread (the producer) to a consumer that runs them on a
// thread of its own, in exactly the order they were pushed: the producer goes on while
// the consumer works. Commands travel in blocks of kBlock; at most kMaxBlocks blocks wait
// at a time (the producer waits for room), so the memory stays bounded whatever the
// length of the stream.
//
// Without a thread (Start not called, or no thread could be started) every block is
// consumed on the producer's thread when it is handed over: the same calls in the same
// order.
//
// Producer only: Push, Drain, Stop. The consumer runs only between Start and Stop, and
// everything it did is visible to the producer after Drain or Stop returns.
template <class Command>
class CommandQueue {
 public:
  using Consumer = std::function<void(const Command*, std::size_t)>;
  static constexpr std::size_t kBlock = 8192;
  static constexpr std::size_t kMaxBlocks = 32;

  CommandQueue() { Current.reserve(kBlock); }
  ~CommandQueue() { Stop(); }
  CommandQueue(const CommandQueue&) = delete;
  CommandQueue& operator=(const CommandQueue&) = delete;

  // Sets the consumer and starts its thread. Returns false when no thread can be
  // started: the consumer then runs on the producer's thread.
  bool Start(Consumer consume) {
    Stop();
    Consume = std::move(consume);
    try {
      Thread = std::thread([this] { Run(); });
    } catch (const std::exception&) {
      return false;
    }
    return true;
  }

  void Push(const Command& c) {
    Current.push_back(c);
    if (Current.size() >= kBlock) Hand();
  }

  // Waits until every command pushed so far has been consumed.
  void Drain() {
    Hand();
    if (!Thread.joinable()) return;
    std::unique_lock<std::mutex> lock(Mutex);
    Idle.wait(lock, [this] { return Waiting.empty() && !Busy; });
  }

  // Drains, then ends the thread. The consumer is not called again until the next Start.
  void Stop() {
    Drain();
    if (Thread.joinable()) {
      {
        std::lock_guard<std::mutex> lock(Mutex);
        Stopping = true;
      }
      Work.notify_one();
      Thread.join();
      Stopping = false;
    }
    Consume = nullptr;
  }

 private:
  void Hand() {
    if (Current.empty()) return;
    if (!Thread.joinable()) {
      if (Consume) Consume(Current.data(), Current.size());
      Current.clear();
      return;
    }
    std::vector<Command> block;
    block.reserve(kBlock);
    block.swap(Current);
    {
      std::unique_lock<std::mutex> lock(Mutex);
      Room.wait(lock, [this] { return Waiting.size() < kMaxBlocks; });
      Waiting.push_back(std::move(block));
    }
    Work.notify_one();
  }

  void Run() {
    for (;;) {
      std::vector<Command> block;
      {
        std::unique_lock<std::mutex> lock(Mutex);
        Work.wait(lock, [this] { return Stopping || !Waiting.empty(); });
        if (Waiting.empty()) return;  // stopping, and nothing left
        block = std::move(Waiting.front());
        Waiting.pop_front();
        Busy = true;
      }
      Room.notify_one();
      try {
        Consume(block.data(), block.size());
      } catch (const std::exception&) {
        // Out of memory in the consumer: the rest of the block is lost, as a direct call
        // that threw would have lost it; the stream goes on.
      }
      {
        std::lock_guard<std::mutex> lock(Mutex);
        Busy = false;
      }
      Idle.notify_all();
    }
  }

  Consumer Consume;
  std::vector<Command> Current;  // producer only
  std::thread Thread;
  std::mutex Mutex;
  std::condition_variable Work, Room, Idle;
  std::deque<std::vector<Command>> Waiting;  // guarded by Mutex
  bool Busy = false;                         // guarded by Mutex
  bool Stopping = false;                     // guarded by Mutex
};
