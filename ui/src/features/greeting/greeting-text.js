// What the greeting box says and the check of a greeting before it is sent.
export const SEND_LABEL = '🚀 Gruß senden';
export const SENDING_LABEL = '⏳ Wird gesendet...';
export const SENT_TEXT = '✅ Gruß erfolgreich an das Studio übermittelt!';
export const NO_CORE_TEXT = '❌ Der Duderuv ist nur im Programm VelmoChat verfügbar.';

// The trimmed name and text, or the field to fix with what to tell the user.
export function checkGreeting(name, text) {
  const given = { name: String(name ?? '').trim(), text: String(text ?? '').trim() };
  if (!given.name) return { field: 'name', problem: 'Bitte gib deinen Namen ein.' };
  if (!given.text) return { field: 'text', problem: 'Bitte gib einen Gruß- oder Wunschtext ein.' };
  return given;
}

export const failedText = (reason) => `❌ Fehler beim Senden: ${reason}`;

// The chat's record of a delivered greeting.
export const sentLine = (name) => `✉ [Duderuv] Gruß von "${name}" wurde an das Studio übermittelt.`;
