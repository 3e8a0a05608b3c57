// The diagnostics script: it loads before app.js and offers one global object
// that the chat initialises once at start.
import { initDiagnostics } from '../features/diagnostics/diagnostics-init.js';

globalThis.VelmoChatDiagnostics = Object.freeze({ init: initDiagnostics });
