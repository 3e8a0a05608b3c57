// Splitting a typed command: at single blanks, so two blanks in a row give an
// empty argument; the command word in lower case.
export function parseSlashCommand(text) {
  const [head, ...args] = text.split(' ');
  return { command: head.toLowerCase(), args };
}

// "/quit", "/QUIT bye": the text after the slash begins with the whole word quit.
export function isQuitCommand(text) {
  return /^quit(?![\p{L}\p{N}_])/iu.test(text.slice(1));
}

// A nick a CTCP request may go to: no blank, comma, "*", "?", "!" or "@"
// anywhere, and neither "#" nor ":" in front.
export function isCtcpTarget(nick) {
  return typeof nick === 'string' && /^[^\s,*?!@#:][^\s,*?!@]*$/u.test(nick);
}

export const CTCP_USAGE =
  'Verwendung: /version <Nick> oder /ctcp <Nick> version (andere CTCP-Befehle werden nicht unterstützt).';

// The quote shown in the reply bar: without formatting, blanks collapsed, at most
// 90 characters, in German quotation marks after an en dash.
export function replyQuote(plainText) {
  const text = String(plainText ?? '')
    .replace(/\s+/gu, ' ')
    .trim();
  if (!text) return '';
  const chars = [...text];
  const cut = chars.length > 90 ? `${chars.slice(0, 90).join('')}…` : text;
  return ` – „${cut}“`;
}
