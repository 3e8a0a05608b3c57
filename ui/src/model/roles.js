// Channel roles by prefix symbol, as rows and the user list show them.
export const ROLES = Object.freeze({
  '~': { color: '#e8445c', name: 'Owner' },
  '&': { color: '#e8445c', name: 'Admin' },
  '@': { color: '#e8445c', name: 'Operator' },
  '%': { color: '#e8890c', name: 'Halb-Operator' },
  '+': { color: '#1fa85a', name: 'Voice' },
});

export function roleOf(prefix) {
  const symbol = typeof prefix === 'string' ? prefix.charAt(0) : '';
  return symbol && Object.hasOwn(ROLES, symbol) ? { symbol, ...ROLES[symbol] } : null;
}
