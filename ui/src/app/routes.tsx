// The route table of the main window (hash history). Routes name the editions they belong to.
import { lazy, Suspense, useEffect, type ReactNode } from "react";
import { Navigate, useNavigate, type RouteObject } from "react-router";
import { AppLayout } from "../layout/AppLayout";
import { LaunchPage } from "../pages/LaunchPage";
import { OverviewPage } from "../pages/OverviewPage";
import { SearchPage } from "../pages/search/SearchPage";
import SharePage from "../pages/share/SharePage";
import { SettingsPage } from "../pages/settings/SettingsPage";
import { isEdition, isInEdition, type Edition } from "../common/edition";

type EditionRoute = RouteObject & { editions?: readonly Edition[] };

const home = isEdition("llm") ? "/" : "/docs";

// The editors are large: the documents page loads when it is first shown; so does the AI page.
const DocsPage = lazy(() => import("../pages/docs/DocsPage"));
const ChatPage = lazy(() => import("../pages/chat/ChatPage"));
const MindMapPage = lazy(() => import("../pages/mindmap/MindMapPage"));
// So is the graph's canvas library: the graph page too.
const GraphPage = lazy(() => import("../pages/graph/GraphPage").then((module) => ({ default: module.GraphPage })));

/**
 * Sends the frame's start ("/") on to `to` once it has drawn, unless a route was taken meanwhile:
 * a click in the rail as the frame first shows must stand. (The main window's router keeps its
 * place in the address's hash, which the click has already changed when this runs.)
 */
function RedirectFromStart({ to }: { to: string }) {
  const navigate = useNavigate();
  useEffect(() => {
    if (["", "#", "#/"].includes(window.location.hash)) void navigate(to, { replace: true });
  }, [navigate, to]);
  return null;
}

/** A page whose code loads when it is first shown; nothing stands in for it meanwhile. */
const loadedLater = (page: ReactNode) => <Suspense fallback={null}>{page}</Suspense>;

const frameRoutes: EditionRoute[] = [
  isEdition("llm")
    ? { index: true, element: <OverviewPage /> }
    : { index: true, element: <RedirectFromStart to="/docs" /> },
  { path: "docs", element: loadedLater(<DocsPage />) },
  { path: "share", element: <SharePage /> },
  { path: "mindmap", element: loadedLater(<MindMapPage />) },
  { path: "graph", element: loadedLater(<GraphPage />) },
  { path: "search", element: <SearchPage /> },
  { path: "chat", editions: ["llm"], element: loadedLater(<ChatPage />) },
  { path: "settings", element: <SettingsPage /> },
  { path: "*", element: <Navigate to={home} replace /> },
];

const withoutEditions = ({ editions: _editions, ...route }: EditionRoute) => route as RouteObject;

export const ROUTES: RouteObject[] = [
  { path: "open", element: <LaunchPage /> },
  { path: "/", element: <AppLayout />, children: frameRoutes.filter(isInEdition).map(withoutEditions) },
];
