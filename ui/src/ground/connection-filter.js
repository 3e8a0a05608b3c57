// Drops events of a replaced connection: an event whose connection id is lower
// than the highest one seen so far is never handled. Events without an id pass.
export function createConnectionFilter() {
  let latestConnectionId = 0;
  return {
    accepts(payload) {
      const id = payload?.connection_id;
      if (!Number.isSafeInteger(id)) return true;
      if (id < latestConnectionId) return false;
      latestConnectionId = id;
      return true;
    },
    get latestConnectionId() {
      return latestConnectionId;
    },
  };
}
