// The thread that hands pictures to the X server. SDL sends the window surface and then waits for
// the server to have read it; on a large screen the server's move of the picture alone can take
// longer than a frame, and the frame loop would wait with it.

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/sdl/sdl_state.h"

namespace platform::sdl {

struct Handover::State {
    std::mutex mutex;
    std::condition_variable changed;
    std::thread thread;
    bool running = false, sending = false, stopping = false, hidden = false;
    SDL_Window* window = nullptr;
    WindowScroller* scroller = nullptr;
    SDL_Rect from{};
    SDL_Point shift{};
    bool whole = true;
    std::vector<SDL_Rect> places;
    double seconds = -1;  // the last handover's, until taken
};

Handover::Handover() = default;

Handover::~Handover() {
    stop();
}

void Handover::send(SDL_Window* window, WindowScroller* scroller, SDL_Rect from, SDL_Point shift,
                    const std::vector<SDL_Rect>* places) {
    wait();
    if (!state_) state_ = std::make_unique<State>();
    State& s = *state_;
    {
        const std::lock_guard<std::mutex> lock(s.mutex);
        s.window = window;
        s.scroller = scroller;
        s.from = from;
        s.shift = shift;
        s.whole = places == nullptr;
        if (places) s.places.assign(places->begin(), places->end());
        s.sending = true;
    }
    if (!s.running) {
        try {
            s.thread = std::thread([this] { run(); });
            s.running = true;
        } catch (const std::system_error&) {
            // No thread to be had: this picture, and the next ones, are handed over here.
            const std::uint64_t started = SDL_GetPerformanceCounter();
            const bool hidden = hand_over(s);
            const std::lock_guard<std::mutex> lock(s.mutex);
            s.seconds = seconds_since(started);
            s.hidden = s.hidden || hidden;
            s.sending = false;
            return;
        }
    }
    s.changed.notify_all();
}

bool Handover::busy() {
    if (!state_) return false;
    const std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->sending;
}

void Handover::wait() {
    if (!state_) return;
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->changed.wait(lock, [&] { return !state_->sending; });
}

double Handover::take_seconds() {
    if (!state_) return -1;
    const std::lock_guard<std::mutex> lock(state_->mutex);
    const double seconds = state_->seconds;
    state_->seconds = -1;
    return seconds;
}

bool Handover::take_hidden() {
    if (!state_) return false;
    const std::lock_guard<std::mutex> lock(state_->mutex);
    const bool hidden = state_->hidden;
    state_->hidden = false;
    return hidden;
}

void Handover::stop() {
    if (!state_ || !state_->running) return;
    {
        const std::lock_guard<std::mutex> lock(state_->mutex);
        state_->stopping = true;
    }
    state_->changed.notify_all();
    state_->thread.join();
    state_.reset();
}

bool Handover::hand_over(State& s) {
    if (s.whole) {
        SDL_UpdateWindowSurface(s.window);
        return false;
    }
    bool hidden = false;
    if (!SDL_RectEmpty(&s.from)) {
        scroll_window(*s.scroller, s.from, s.shift);
        hidden = !scroll_was_whole(*s.scroller);
    }
    SDL_UpdateWindowSurfaceRects(s.window, s.places.data(), static_cast<int>(s.places.size()));
    return hidden;
}

void Handover::run() {
    State& s = *state_;
    std::unique_lock<std::mutex> lock(s.mutex);
    for (;;) {
        s.changed.wait(lock, [&] { return s.sending || s.stopping; });
        if (!s.sending) return;
        // The job is not touched by the other side while it is sending.
        lock.unlock();
        const std::uint64_t started = SDL_GetPerformanceCounter();
        const bool hidden = hand_over(s);
        const double seconds = seconds_since(started);
        lock.lock();
        s.seconds = seconds;
        s.hidden = s.hidden || hidden;
        s.sending = false;
        s.changed.notify_all();
    }
}

}  // namespace platform::sdl
