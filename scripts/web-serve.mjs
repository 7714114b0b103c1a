// A small static file server for the browser edition (scripts/web.sh --serve
// and the browser tests): serves one folder on 127.0.0.1 with the MIME types
// the site needs and no caching, so a new build is seen on the next visit.
//   node scripts/web-serve.mjs FOLDER [PORT]
// PORT 0 picks a free port. Prints the address once it listens.
import {createServer} from "node:http";
import {readFile, stat} from "node:fs/promises";
import {extname, join, normalize, resolve, sep} from "node:path";

const root = resolve(process.argv[2] || "dist/web");
const port = Number(process.argv[3] ?? 8080);

const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".wasm": "application/wasm",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".webmanifest": "application/manifest+json",
  ".json": "application/json",
  ".txt": "text/plain; charset=utf-8",
};

async function fileFor(urlPath) {
  let path;
  try {
    path = normalize(join(root, decodeURIComponent(urlPath)));
  } catch {
    return null;
  }
  if (path !== root && !path.startsWith(root + sep)) return null;
  try {
    const s = await stat(path);
    if (s.isDirectory()) path = join(path, "index.html");
    return {path, body: await readFile(path)};
  } catch {
    return null;
  }
}

const server = createServer(async (req, res) => {
  const url = new URL(req.url, "http://localhost");
  const found = req.method === "GET" || req.method === "HEAD" ? await fileFor(url.pathname) : null;
  if (!found) {
    res.writeHead(404, {"Content-Type": "text/plain; charset=utf-8"});
    res.end("not found\n");
    return;
  }
  res.writeHead(200, {
    "Content-Type": types[extname(found.path)] || "application/octet-stream",
    "Content-Length": found.body.length,
    "Cache-Control": "no-cache",
  });
  res.end(req.method === "HEAD" ? undefined : found.body);
});

server.listen(port, "127.0.0.1", () => {
  console.log(`http://127.0.0.1:${server.address().port}/`);
});
