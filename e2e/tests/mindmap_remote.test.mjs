// A mind map of a remote repository against the service's double: a map created in the tree is
// only pending, opens as the new-map text, and its first save writes it to the service and
// clears the pending mark.
import assert from "node:assert/strict";
import { waitFor } from "../lib/app.mjs";
import { watchForText } from "../lib/page.mjs";
import { chooseMenuItem, openContextMenu, rowSelector, submitName, waitForDialogClosed, waitForRow } from "../lib/file_tree.mjs";
import { leaveFrame, waitForMap } from "../lib/mindmap.mjs";
import { onlineConfig, RemoteDouble, writableProjectReplies } from "../lib/remote_double.mjs";

let service;

const rowText = (app, relPath) => app.session.execute("return document.querySelector(arguments[0])?.textContent ?? null", rowSelector(relPath));

export default {
  name: "mind map on a remote repository",
  options: async ({ buildDir }) => {
    service = await RemoteDouble.start(buildDir, { replies: writableProjectReplies(["maps/old.km"]) });
    return { config: onlineConfig(service) };
  },
  after: async () => service?.stop(),
  tests: [
    ["a pending map opens as the new-map text and its first save writes it", async (app) => {
      await app.waitForShownWindow(1280, 800);
      await app.inWindow("main");
      await app.session.execute("location.hash = '#/mindmap'");
      await waitForRow(app, "maps");
      await openContextMenu(app, "[data-testid=file-tree]");
      await chooseMenuItem(app, "新增文件...");
      const createdNotice = await watchForText(app, "已新增 plan.km（空脑图，保存后写入远端）");
      await submitName(app, "plan");
      await waitForDialogClosed(app, "tree-name-dialog");
      await createdNotice();
      await waitForRow(app, "plan.km");
      await app.session.execute("document.querySelector(arguments[0]).click()", rowSelector("plan.km"));
      await waitForMap(app, ["中心主题"]);
      await leaveFrame(app);
      assert.equal((await service.requests()).filter((request) => request.method === "PATCH").length, 0);

      // From now on the service lists the map. (The replies are replaced in place: a refresh of the
      // listing meanwhile must not meet a service that answers nothing.)
      await service.program(writableProjectReplies(["maps/old.km", "plan.km"]));
      const savedNotice = await watchForText(app, "思维导图已保存");
      await app.session.execute("document.querySelector('[data-testid=mindmap-save]').click()");
      await savedNotice();
      const patch = (await service.requests()).find((request) => request.method === "PATCH");
      const body = JSON.parse(patch.body);
      assert.equal(body.path, "plan.km");
      assert.equal(JSON.parse(body.content).root.data.text, "中心主题");
      await waitFor(async () => (await rowText(app, "plan.km")) === "plan.km", 20000, "the pending mark to go");
    }],
  ],
};
