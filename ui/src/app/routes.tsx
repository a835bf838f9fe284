// The route table of the main window (hash history). Routes name the editions they belong to.
import { lazy, Suspense } from "react";
import { Navigate, type RouteObject } from "react-router";
import { AppLayout } from "../layout/AppLayout";
import { LaunchPage } from "../pages/LaunchPage";
import { OverviewPage } from "../pages/OverviewPage";
import { PendingPage } from "../pages/PendingPage";
import { SearchRoutePage } from "../pages/SearchRoutePage";
import { SettingsPage } from "../pages/settings/SettingsPage";
import { isEdition, isInEdition, type Edition } from "./edition";

type EditionRoute = RouteObject & { editions?: readonly Edition[] };

const home = isEdition("llm") ? "/" : "/docs";

// The editors are large: the documents page loads when it is first shown.
const DocsPage = lazy(() => import("../pages/docs/DocsPage"));
const MindMapPage = lazy(() => import("../pages/mindmap/MindMapPage"));

const frameRoutes: EditionRoute[] = [
  isEdition("llm")
    ? { index: true, element: <OverviewPage /> }
    : { index: true, element: <Navigate to="/docs" replace /> },
  {
    path: "docs",
    element: (
      <Suspense fallback={null}>
        <DocsPage />
      </Suspense>
    ),
  },
  { path: "share", element: <PendingPage titleKey="nav.share" descriptionKey="share.description" /> },
  {
    path: "mindmap",
    element: (
      <Suspense fallback={null}>
        <MindMapPage />
      </Suspense>
    ),
  },
  { path: "graph", element: <PendingPage titleKey="nav.graph" descriptionKey="graph.description" /> },
  { path: "search", element: <SearchRoutePage /> },
  { path: "chat", editions: ["llm"], element: <PendingPage titleKey="nav.chat" descriptionKey="ai.chat.description" /> },
  { path: "settings", element: <SettingsPage /> },
  { path: "*", element: <Navigate to={home} replace /> },
];

const withoutEditions = ({ editions: _editions, ...route }: EditionRoute) => route as RouteObject;

export const ROUTES: RouteObject[] = [
  { path: "open", element: <LaunchPage /> },
  { path: "/", element: <AppLayout />, children: frameRoutes.filter(isInEdition).map(withoutEditions) },
];
