// A remote repository in the real window against the remote service's test double: the setup
// dialog of a fresh install points the repository at the double, and the connection test of the
// settings page reports what the double answers (connected, a refused token, a stopped service).
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { waitFor } from "../lib/app.mjs";
import { click, dialogFieldId, pageText, typeInto, waitForNoText, waitForText } from "../lib/page.mjs";
import { headerOf, RemoteDouble } from "../lib/remote_double.mjs";

const TOKEN = "e2e-token";
const PROJECT = "default";  // the shipped edition's project; the other edition asks for one
const HEALTH = "/api/v1/health";

let service;
const healthChecks = async () => (await service.requests()).filter((request) => request.path === HEALTH);

// Clicks the connection test once it is enabled (it is not while a check runs).
const clickConnectionTest = (app) => waitFor(async () => {
  await click(app, "测试连接");
  return true;
}, 15000, "the connection test to be enabled");

// Runs the connection test and waits until the service has seen its request.
async function testConnection(app) {
  const before = (await healthChecks()).length;
  await clickConnectionTest(app);
  await waitFor(async () => (await healthChecks()).length > before, 15000, "the health request");
}

export default {
  name: "remote repository",
  tests: [
    ["the setup dialog points the repository at the service, and the connection test reports it connected", async (app, { buildDir }) => {
      service = await RemoteDouble.start(buildDir, {
        replies: [
          { method: "GET", path: HEALTH, body: { status: "ok" } },
          { method: "GET", path: `/api/v1/projects/${PROJECT}/files`, body: { files: ["notes/a.md"] } },
        ],
      });
      await app.inWindow("main");
      await waitForText(app, "请先配置仓库");
      await waitForText(app, "编辑仓库");
      await click(app, "远程仓库", { within: "[role=dialog]" });
      await typeInto(app, "使用远程接口", service.url);
      if (await dialogFieldId(app, "项目 ID")) await typeInto(app, "项目 ID", PROJECT);
      await typeInto(app, "访问令牌", ` ${TOKEN} `);
      await click(app, "保存", { within: "[role=dialog]" });
      await waitForNoText(app, "请先配置仓库");
      const storedUrl = () => JSON.parse(readFileSync(app.configFile(), "utf8")).repositories[0].remote?.base_url;
      await waitFor(() => storedUrl() === service.url, 15000, "the repository stored with the service's address");

      await click(app, "设置", { selector: "nav a" });
      await waitForText(app, "连接状态");
      await testConnection(app);
      await waitForText(app, "远程服务已连接");
      const checks = await healthChecks();
      assert.ok(checks.length > 0);
      for (const request of checks) {
        assert.equal(request.method, "GET");
        assert.equal(headerOf(request, "Authorization"), `Bearer ${TOKEN}`);  // sent trimmed
        assert.deepEqual(request.query, []);
      }
    }],

    ["a refused token and a stopped service show their hints", async (app) => {
      await service.program({ method: "GET", path: HEALTH, status: 401, body: { detail: "令牌已过期" } });
      await testConnection(app);
      await waitForText(app, "内部错误：远程鉴权失败：令牌已过期");

      // A service that echoes the token back, raw or with JSON escapes, never shows it.
      for (const body of [{ detail: `令牌 ${TOKEN} 无效` }, `{"detail":"令牌 e2e\\u002dtoken 无效"}`]) {
        await service.program({ method: "GET", path: HEALTH, status: 401, body });
        await testConnection(app);
        await waitForText(app, "内部错误：远程鉴权失败：令牌 *** 无效");
        assert.ok(!(await pageText(app)).includes(TOKEN));
        await service.program({ method: "GET", path: HEALTH, status: 401, body: { detail: "令牌已过期" } });
        await testConnection(app);
        await waitForText(app, "内部错误：远程鉴权失败：令牌已过期");
      }

      assert.deepEqual(await service.stop(), { code: 0, signal: null });
      await clickConnectionTest(app);
      await waitForText(app, "内部错误：无法连接远程服务，请确认服务已启动且地址端口可访问");
    }],
  ],
};
