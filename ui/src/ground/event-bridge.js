// Subscribes the page to the core's events, every one through the filter that
// drops events of replaced connections.
import { getCore } from './core-bridge.js';
import { createConnectionFilter } from './connection-filter.js';

export function setupEventBridge(handlers) {
  const core = getCore();
  if (!core) {
    console.warn('Keine Verbindung zum Programm: Ereignisse werden nicht empfangen.');
    return null;
  }
  const filter = createConnectionFilter();
  for (const [event, handler] of Object.entries(handlers)) {
    core.listen(event, function filteredEvent(e) {
      const payload = e?.payload ?? {};
      if (!filter.accepts(payload)) return;
      try {
        handler(payload);
      } catch (error) {
        console.error(`Ereignis ${event}:`, error);
      }
    });
  }
  return filter;
}
