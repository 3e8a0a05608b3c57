// Hands a checked greeting to the core. Only the program's core can deliver it;
// a page opened on its own says so before anything is sent.
import { hasCore, sendGrussbox, errorText } from '../../ground/commands.js';
import { SENT_TEXT, failedText } from './greeting-text.js';

export const studioReachable = () => hasCore();

// The outcome as a kind and a text to show, never a thrown error.
export async function deliverGreeting(name, text) {
  try {
    await sendGrussbox(name, text);
  } catch (error) {
    return { kind: 'error', text: failedText(errorText(error)), sent: false };
  }
  return { kind: 'success', text: SENT_TEXT, sent: true };
}
