// Paces the lines of the tab on screen: one at a time, faster as the queue grows,
// and a backlog of 40 or more drawn in one go. The clock and timers are passed in.
export const BACKLOG_FLUSH = 40;

export function drainGap(queued) {
  if (queued >= 15) return 25;
  if (queued >= 6) return 55;
  return 100;
}

export function createRenderQueue({ now, setTimer, clearTimer, show }) {
  let entries = [];
  let timer = null;
  let lastDrain = -Infinity;

  function schedule() {
    if (timer !== null || entries.length === 0) return;
    const at = Math.max(now(), lastDrain + drainGap(entries.length));
    timer = setTimer(drain, Math.max(0, at - now()));
  }

  function drain() {
    timer = null;
    const bulk = entries.length >= BACKLOG_FLUSH;
    const taken = bulk ? entries : entries.slice(0, 1);
    entries = bulk ? [] : entries.slice(1);
    lastDrain = now();
    show(taken, bulk);
    schedule();
  }

  return {
    push(entry) {
      entries.push(entry);
      schedule();
    },
    reset() {
      entries = [];
      if (timer !== null) clearTimer(timer);
      timer = null;
    },
    get length() {
      return entries.length;
    },
  };
}
