// Automatic reconnecting: whether it is armed, whether an automatic attempt is
// under way, how many attempts were made and the pending retry.
export const RECONNECT_MAX_ATTEMPTS = 12;
const FIRST_DELAY_MS = 5000;
const LONGEST_DELAY_MS = 60000;

export const reconnect = {
  active: false,
  inFlight: false,
  attempts: 0,
  timer: null,
};

let timers = { setTimeout: (fn, ms) => setTimeout(fn, ms), clearTimeout: (id) => clearTimeout(id) };

// Tests pass a fake clock.
export function setReconnectTimers(replacement) {
  timers = replacement;
}

function cancelPendingRetry() {
  if (reconnect.timer !== null) {
    timers.clearTimeout(reconnect.timer);
    reconnect.timer = null;
  }
}

// Ends automatic reconnecting: nothing is retried until the next connect.
export function stopAutoReconnect() {
  reconnect.active = false;
  cancelPendingRetry();
}

// 5, 10, 20, 40 seconds, then a minute for every further retry.
export function reconnectDelay(attempts) {
  return Math.min(FIRST_DELAY_MS * 2 ** attempts, LONGEST_DELAY_MS);
}

// A connect the user started begins afresh: it is retried automatically only
// once it has logged in.
export function startConnectAttempt() {
  if (!reconnect.inFlight) {
    reconnect.attempts = 0;
    reconnect.active = false;
  }
  reconnect.inFlight = false;
  cancelPendingRetry();
}

// The automatic connect at start counts as an automatic attempt: armed at once,
// so that its failure is retried too.
export function armReconnectAtStart() {
  reconnect.active = true;
  reconnect.inFlight = true;
}

// A successful login arms reconnecting and restarts the count.
export function connectionEstablished() {
  reconnect.attempts = 0;
  reconnect.active = true;
  cancelPendingRetry();
}

// The connection is gone: schedules the next retry while armed. `announce`
// writes a line to the server tab, `isBusy` says whether the page is connected
// or connecting by now, `connect` starts the attempt.
export function scheduleReconnect({ announce, isBusy, connect }) {
  if (reconnect.timer !== null || !reconnect.active) return;
  if (reconnect.attempts >= RECONNECT_MAX_ATTEMPTS) {
    stopAutoReconnect();
    announce('❌ Automatisches Wiederverbinden aufgegeben. Bitte in den Einstellungen manuell verbinden.');
    return;
  }
  const wait = reconnectDelay(reconnect.attempts);
  reconnect.attempts += 1;
  announce(
    `🔄 Verbindung verloren. Neuer Versuch in ${Math.round(wait / 1000)} s (${reconnect.attempts}/${RECONNECT_MAX_ATTEMPTS})...`,
  );
  reconnect.timer = timers.setTimeout(function retryConnect() {
    reconnect.timer = null;
    if (isBusy() || !reconnect.active) return;
    reconnect.inFlight = true;
    connect();
  }, wait);
}
