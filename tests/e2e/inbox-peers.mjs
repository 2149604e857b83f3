// Loopback stand-ins for the account server, the CRM and a local Ollama, for
// end-to-end runs of the inbox. Each records every request (method, path,
// query, headers, raw body) so a test can check what the app sent, in order.
import { createServer } from "node:http";

function listen(handle) {
  const requests = [];
  const server = createServer((req, res) => {
    const chunks = [];
    req.on("data", (c) => chunks.push(c));
    req.on("end", () => {
      const url = new URL(req.url, "http://127.0.0.1");
      const raw = Buffer.concat(chunks);
      const request = {
        method: req.method,
        path: url.pathname,
        query: Object.fromEntries(url.searchParams),
        headers: req.headers,
        raw,
        text: raw.toString("latin1"),
        json() {
          return JSON.parse(raw.toString("utf8"));
        },
      };
      requests.push(request);
      const [status, body] = handle(request) ?? [404, { message: "no route" }];
      res.writeHead(status, { "content-type": "application/json" });
      res.end(JSON.stringify(body));
    });
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      resolve({
        url: `http://127.0.0.1:${port}`,
        requests,
        of: (method, path) => requests.filter((r) => r.method === method && (path instanceof RegExp ? path.test(r.path) : r.path === path)),
        close: () => new Promise((r) => server.close(r)),
      });
    });
  });
}

export const SESSION_TOKEN = "e2e-session";

export function accountServer({ locations, me = { name: "Casey Writer", email: "casey@example.com" } }) {
  return listen((r) => {
    if (r.method === "POST" && r.path === "/auth/signout") return [200, {}];
    if (r.headers.authorization !== `Bearer ${SESSION_TOKEN}`) return [401, { message: "no session" }];
    if (r.method === "GET" && r.path === "/api/locations") return [200, locations];
    if (r.method === "GET" && r.path === "/api/me") return [200, me];
    const token = r.path.match(/^\/api\/locations\/([^/]+)\/token$/);
    if (r.method === "GET" && token) return [200, { accessToken: `crm-${token[1]}`, expiresAt: Date.now() + 3600_000 }];
    return undefined;
  });
}

/**
 * A CRM holding the given conversations and their messages. Sends answer
 * with the message's id and its conversation (a new one for a contact
 * without one); uploads answer one address per file part.
 */
export function crmServer({ conversations, messages, contacts = [], phoneNumbers = {} }) {
  let sent = 0;
  return listen((r) => {
    const location = r.headers.authorization?.replace("Bearer crm-", "");
    if (r.method === "GET" && r.path === "/conversations/search") {
      const list = conversations.filter((c) => c.locationId === r.query.locationId);
      return [200, { conversations: list, total: list.length }];
    }
    const thread = r.path.match(/^\/conversations\/([^/]+)\/messages$/);
    if (r.method === "GET" && thread) {
      return [200, { messages: { lastMessageId: null, nextPage: false, messages: messages[thread[1]] ?? [] } }];
    }
    const numbers = r.path.match(/^\/phone-system\/numbers\/location\/([^/]+)$/);
    if (r.method === "GET" && numbers) return [200, { numbers: phoneNumbers[numbers[1]] ?? [] }];
    if (r.method === "POST" && r.path === "/conversations/messages/upload") {
      const names = [...r.text.matchAll(/name="fileAttachment"; filename="([^"]+)"/g)].map((m) => m[1]);
      const uploadedFiles = Object.fromEntries(names.map((n, i) => [`file${i}`, `https://cdn.example/${location}/${n}`]));
      return [200, { uploadedFiles }];
    }
    if (r.method === "POST" && r.path === "/conversations/messages") {
      const body = r.json();
      const conversationId =
        body.conversationId ?? conversations.find((c) => c.contactId === body.contactId)?.id ?? `conv-new-${sent}`;
      sent += 1;
      // The documented answer of a send.
      return [200, { conversationId, messageId: `sent-${sent}`, status: "delivered" }];
    }
    const notes = r.path.match(/^\/contacts\/([^/]+)\/notes$/);
    if (r.method === "POST" && notes) {
      return [200, { note: { id: "note-1", body: r.json().body, contactId: notes[1] } }];
    }
    if (r.method === "POST" && r.path === "/contacts/search") {
      const query = String(r.json().query ?? "").toLowerCase();
      const found = contacts.filter((c) => `${c.name} ${c.email ?? ""}`.toLowerCase().includes(query));
      return [200, { contacts: found, total: found.length }];
    }
    const contact = r.path.match(/^\/contacts\/([^/]+)$/);
    if (r.method === "GET" && contact) {
      return [200, { contact: contacts.find((c) => c.id === contact[1]) ?? { id: contact[1] } }];
    }
    if (r.method === "GET" && /^\/contacts\/[^/]+\/(notes|tasks|appointments)$/.test(r.path)) {
      return [200, { notes: [], tasks: [], appointments: [], events: [] }];
    }
    return undefined;
  });
}

/** An Ollama with the given models; every chat answers with `reply`. */
export function ollamaServer({ models, reply }) {
  return listen((r) => {
    if (r.method === "GET" && r.path === "/api/tags") return [200, { models: models.map((name) => ({ name, model: name })) }];
    if (r.method === "POST" && r.path === "/api/chat") {
      return [200, { model: r.json().model, message: { role: "assistant", content: reply }, done: true }];
    }
    return undefined;
  });
}
