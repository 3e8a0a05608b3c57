// The protocol of diagnostic records as the panel shows and exports it: the
// same line layout as the core's debug log file.
export const MAX_RECORDS = 500;

// A record from the core, with every field in the type the panel relies on.
export function cleanRecord(record) {
  const text = (value) => (typeof value === 'string' ? value : value == null ? '' : String(value));
  return {
    time: text(record?.time),
    phase: text(record?.phase),
    message: text(record?.message),
    error: record?.error === true,
  };
}

// Keeps the newest records only.
export function keepNewest(records, max = MAX_RECORDS) {
  return records.length > max ? records.slice(records.length - max) : records;
}

export function protocolLine(record) {
  return `${record.time} [${record.phase}] ${record.error ? 'FEHLER: ' : ''}${record.message}`;
}

export function protocolText(records) {
  return records.map(protocolLine).join('\n');
}

// What "Diagnose kopieren" and "Als Text speichern" hand out: the version line,
// the protocol exactly as shown and a final line break.
export function exportText(version, shown) {
  return `VelmoChat ${version} – Verbindungsdiagnose\n${shown}\n`;
}
