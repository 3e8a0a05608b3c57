// The diagnostics panel and the certificate dialog live here; the script loads
// before app.js so both are ready when the chat starts.
export {};
