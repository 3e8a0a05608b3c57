// The one place that touches the script interface the program injects. Outside
// the program there is none: every call is skipped and the page still draws.
export function getCore() {
  const ipc = globalThis.__VELMO_IPC__;
  return ipc && typeof ipc.invoke === 'function' && typeof ipc.listen === 'function' ? ipc : null;
}

// Invokes a command; without the program it resolves to undefined.
export async function invoke(command, args) {
  const core = getCore();
  if (!core) return undefined;
  return core.invoke(command, args);
}

// Subscribes to an event; returns the function that unsubscribes.
export function listen(event, handler) {
  const core = getCore();
  if (!core) return () => {};
  return core.listen(event, handler);
}

// A command fails with its German text; the page shows that text as it is.
export function errorText(error) {
  return error instanceof Error ? error.message : String(error);
}
