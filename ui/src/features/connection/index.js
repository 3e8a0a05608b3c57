// Connecting: the direct connect from the dialog, the connect at start, the
// core's connection status and the diagnostics' start.
export {
  attachConnectButton,
  connectAtStart,
  connectDirect,
  connectionStatusChanged,
  initDiagnostics,
} from './connect-flow.js';
