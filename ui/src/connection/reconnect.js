// Automatic reconnecting: whether it is armed, whether an automatic attempt is
// under way, how many attempts were made and the pending retry.
export const reconnect = {
  active: false,
  inFlight: false,
  attempts: 0,
  timer: null,
};

// Ends automatic reconnecting: nothing is retried until the next connect.
export function stopAutoReconnect() {
  reconnect.active = false;
  if (reconnect.timer !== null) {
    clearTimeout(reconnect.timer);
    reconnect.timer = null;
  }
}
