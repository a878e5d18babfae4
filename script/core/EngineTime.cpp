// The run engine's time: the cooperative continue check that enforces time
// limits and drives the tick callbacks, the default limit and its
// suspension, and timed tasks run from the embedding code's idle loop.
// Time is the platform's tick count in 50 ms units; ticks are compared by
// signed difference, so that the count may wrap.
#include <cmath>

#include "script/core/Atoms.h"
#include "script/core/Engine.h"
#include "script/core/Function.h"
#include "script/javascript/Platform.h"

namespace {

sDataPool& pool() { return sDataPool::instance(); }

// The checks run on the first call and then on one call in 32.
constexpr uint32_t kContinueCheckMask = 31;
// Tick callbacks run at most once per this many ticks.
constexpr int32_t kTickCallbackTicks = 1;

bool reached(uint32_t now, uint32_t when) { return static_cast<int32_t>(now - when) >= 0; }

}  // namespace

sSchedulerData::~sSchedulerData() {
  if (function) function->unlock();
}

bool sRunEngine::checkContinue() {
  if (callDepth_ == 0) return canContinue();
  const uint32_t before = continueCalls_++;
  if (before & kContinueCheckMask) return canContinue();
  const uint32_t now = platformTicks();
  if (static_cast<int32_t>(now - lastTick_) > kTickCallbackTicks) {
    lastTick_ = now;
    if (sEngineCallback* callback = getHostCallback()) callback->tick(this);
    if (debugger_) debugger_->tick(this);
  }
  if (suspensions_ > 0) return canContinue();
  // The deadline stays once reached: a fatal error is never caught, and every
  // later check of the run raises it again (refused while it is pending).
  if (deadline_ != 0 && reached(now, deadline_)) raiseError(kErrTimeLimit, sUniString(u"time limit reached"), -1);
  return canContinue();
}

int32_t sRunEngine::setTimeLimit(int32_t milliseconds) {
  const int32_t previous = defaultLimit_ * kTickMilliseconds;
  defaultLimit_ = milliseconds > 0 ? milliseconds / kTickMilliseconds : 0;
  return previous;
}

uint32_t sRunEngine::suspendTimeout(bool suspend) {
  const uint32_t now = platformTicks();
  if (suspend) {
    if (suspensions_++ == 0) suspendedAt_ = now;
  } else if (suspensions_ > 0) {
    if (--suspensions_ == 0) {
      if (deadline_ != 0) {
        deadline_ += now - suspendedAt_;
        if (deadline_ == 0) deadline_ = 1;
      }
      suspendedAt_ = 0;
    }
  }
  return now;
}

uint32_t sRunEngine::scheduleTask(const sUniString& text, double milliseconds, bool repeat) {
  return guardEngineCall(
      error_,
      [&]() -> uint32_t {
        if (!global_ && !initGlobals()) return 0;
        double ticks = milliseconds * 0.02;
        int32_t interval = 0;
        if (std::isnan(ticks) || ticks <= 0)
          interval = 0;
        else if (ticks >= kMaxTaskInterval)
          interval = kMaxTaskInterval;
        else
          interval = static_cast<int32_t>(ticks);
        sSchedulerData* task = new sSchedulerData(this, text);
        task->interval = interval;
        task->due = platformTicks() + static_cast<uint32_t>(interval);
        task->repeat = repeat;
        task->id = ++lastTaskId_;
        tasks_.push_back(task);
        return task->id;
      },
      [&](int32_t code, const sUniString& detail) { raiseCaughtFailure(code, detail, false); });
}

int32_t sRunEngine::taskInterval(uint32_t id) const {
  for (const sSchedulerData* t : tasks_)
    if (t->id == id) return t->interval;
  return -1;
}

void sRunEngine::cancelTask(uint32_t id, bool repeat) {
  for (size_t i = 0; i < tasks_.size(); i++) {
    if (tasks_[i]->id != id) continue;
    if (tasks_[i]->repeat != repeat) return;
    delete tasks_[i];
    tasks_.erase(tasks_.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
}

void sRunEngine::clearTasks() {
  std::vector<sSchedulerData*> all;
  all.swap(tasks_);
  for (sSchedulerData* task : all) delete task;
}

void sRunEngine::runDueTasks() {
  if (stopped_) return;
  if (!checkContinue()) {
    clearTasks();
    return;
  }
  if (isRunning() || tasks_.empty()) return;
  guardEngineCall(
      error_,
      [&]() {
        const uint32_t now = platformTicks();
        sSchedulerData* task = nullptr;
        for (sSchedulerData* t : tasks_)
          if (reached(now, t->due)) {
            task = t;
            break;
          }
        if (!task) return;
        const uint32_t id = task->id;
        if (!global_ && !initGlobals()) return;
        // initGlobals clears the tasks: look the task up again.
        task = nullptr;
        for (sSchedulerData* t : tasks_)
          if (t->id == id) task = t;
        if (!task) return;
        if (!task->function) {
          sFunction* function = compileFunction(pool().internChars(u".timed"), nullptr, *task);
          function->lock();
          task->function = function;
          defineFunctions(function, global_);
        }
        sObject* function = task->function;
        sObjectLock hold(function);
        sXValue ignored;
        runCall(kReasonCall, function, global_, &task->arguments, ignored, 0, 0);
        // The run may have cancelled, cleared or rescheduled its own task.
        for (size_t i = 0; i < tasks_.size(); i++) {
          if (tasks_[i]->id != id) continue;
          if (tasks_[i]->repeat) {
            tasks_[i]->due = now + static_cast<uint32_t>(tasks_[i]->interval);
          } else {
            delete tasks_[i];
            tasks_.erase(tasks_.begin() + static_cast<std::ptrdiff_t>(i));
          }
          break;
        }
      },
      [&](int32_t code, const sUniString& detail) { raiseCaughtFailure(code, detail, true); });
}
