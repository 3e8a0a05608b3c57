// A clock for unit tests whose timers run only when the test advances it;
// promise callbacks get their turn between timers.
export function fakeTimers() {
  let now = 0;
  let next = 1;
  const pending = new Map();
  const settle = () => new Promise((resolve) => setImmediate(resolve));
  return {
    setTimeout(fn, ms) {
      pending.set(next, { fn, at: now + ms });
      return next++;
    },
    clearTimeout(id) {
      pending.delete(id);
    },
    get now() {
      return now;
    },
    pending: () => pending.size,
    // The wait the earliest timer was given, counted from now.
    nextDelay() {
      return Math.min(...[...pending.values()].map((t) => t.at)) - now;
    },
    // Runs the earliest timer at once, moving the clock to its time.
    fireNext() {
      const [id, timer] = [...pending].sort((a, b) => a[1].at - b[1].at)[0];
      pending.delete(id);
      now = timer.at;
      timer.fn();
    },
    async advance(ms) {
      const until = now + ms;
      for (;;) {
        await settle();
        const due = [...pending].filter(([, t]) => t.at <= until).sort((a, b) => a[1].at - b[1].at)[0];
        if (!due) break;
        pending.delete(due[0]);
        now = due[1].at;
        due[1].fn();
      }
      now = until;
      await settle();
    },
  };
}
