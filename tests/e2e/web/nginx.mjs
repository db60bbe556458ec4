// A real nginx (Debian's nginx-light) for the browser tests: run as the current user (its
// workers too) on ports of 127.0.0.1 with its configuration, logs and temporary files in a
// folder of the test, and a self-signed certificate made by openssl for the TLS servers.
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { until } from "./harness.mjs";

export const nginxBinary = () => ["/usr/sbin/nginx", "/usr/bin/nginx"].find(existsSync);

/** A key and a self-signed certificate for `name`, valid for a day; answers their paths. */
export function selfSignedCertificate(folder, name) {
  const key = join(folder, `${name}.key`);
  const crt = join(folder, `${name}.crt`);
  execFileSync("openssl", ["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-keyout", key, "-out", crt,
    "-subj", `/CN=${name}`, "-addext", `subjectAltName=DNS:${name}`], { stdio: "ignore" });
  return { key, crt };
}

/**
 * Starts nginx with `servers` (the text of its `server { ... }` blocks) and waits until each of
 * `ports` accepts connections. Returns a stop function and the error log's path.
 */
export async function startNginx(folder, servers, ports) {
  const root = join(folder, "nginx");
  mkdirSync(root, { recursive: true });
  const temp = ["client_body", "proxy", "fastcgi", "uwsgi", "scgi"]
    .map((what) => `  ${what}_temp_path ${join(root, what)};`)
    .join("\n");
  const conf = join(root, "nginx.conf");
  writeFileSync(
    conf,
    `worker_processes 1;
pid ${join(root, "nginx.pid")};
error_log ${join(root, "error.log")};
user ${execFileSync("id", ["-un"], { encoding: "utf8" }).trim()} ${execFileSync("id", ["-gn"], { encoding: "utf8" }).trim()};
events { worker_connections 256; }
http {
  access_log off;
${temp}
${servers}
}
`,
  );
  const nginx = spawn(nginxBinary(), ["-c", conf, "-p", root, "-g", "daemon off;"], { stdio: ["ignore", "ignore", "pipe"] });
  let stderr = "";
  nginx.stderr.on("data", (d) => (stderr += d));
  let exited = null;
  nginx.on("exit", (code) => (exited = code));
  const { connect } = await import("node:net");
  const accepts = (port) =>
    new Promise((resolve) => {
      const s = connect(port, "127.0.0.1", () => (s.destroy(), resolve(true)));
      s.on("error", () => resolve(false));
    });
  const errorLog = join(root, "error.log");
  await until(async () => {
    if (exited !== null) throw new Error(`nginx ended with status ${exited}: ${stderr}`);
    return (await Promise.all(ports.map(accepts))).every(Boolean);
  }, "nginx to listen", 30000).catch((e) => {
    throw new Error(`${e.message}\n${existsSync(errorLog) ? readFileSync(errorLog, "utf8") : ""}`);
  });
  return { errorLog, stop: () => exited === null && nginx.kill("SIGQUIT") };
}
