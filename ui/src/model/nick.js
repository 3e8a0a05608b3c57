// The nick rule: umlauts are spelled out and every character IRC does not allow
// in a nick becomes "_", so a typed name keeps its length and shape.
const SPELLED = { ä: 'ae', Ä: 'Ae', ö: 'oe', Ö: 'Oe', ü: 'ue', Ü: 'Ue', ß: 'ss' };

export function sanitizeIrcNick(text, random = Math.random) {
  const spelled = String(text ?? '')
    .trim()
    .replace(/[äÄöÖüÜß]/gu, (c) => SPELLED[c]);
  // Code points, not UTF-16 units: one emoji becomes one "_".
  const safe = [...spelled].map((c) => (/^[A-Za-z0-9_\-[\]\\^{}|]$/u.test(c) ? c : '_')).join('');
  if (safe) return safe;
  return `Duzovu_${100 + Math.min(899, Math.floor(random() * 900))}`;
}
