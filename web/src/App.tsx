import { useState, type ReactNode } from "react";
import { QueryClientProvider } from "@tanstack/react-query";
import { createBrowserRouter, Navigate, RouterProvider } from "react-router";
import { Layout } from "./components/Layout";
import { ErrorBoundary } from "./components/ErrorBoundary";
import { newQueryClient } from "./queryClient";
import { ProjectsPage } from "./pages/ProjectsPage";
import { ProjectPage } from "./pages/ProjectPage";
import { ComparePage } from "./pages/ComparePage";
import { RunPage } from "./pages/RunPage";
import { SweepPage } from "./pages/SweepPage";
import { NotFoundPage } from "./pages/NotFoundPage";
import { routerBasename } from "./lib/pageAddress";

const page = (el: ReactNode) => <ErrorBoundary>{el}</ErrorBoundary>;

const routes = [
  { path: "/", element: <Navigate to="/projects" replace /> },
  {
    element: <Layout />,
    children: [
      { path: "/projects", element: page(<ProjectsPage />) },
      { path: "/projects/:slug/compare", element: page(<ComparePage />) },
      { path: "/projects/*", element: page(<ProjectPage />) },
      { path: "/runs/*", element: page(<RunPage />) },
      { path: "/sweeps/:sweepId", element: page(<SweepPage />) },
      { path: "*", element: <NotFoundPage /> },
    ],
  },
];

// Routes are paths below the page's prefix (lib/pageAddress.ts), the router's basename.
const newRouter = () => createBrowserRouter(routes, { basename: routerBasename() });

export function App() {
  const [client] = useState(newQueryClient);
  const [router] = useState(newRouter);
  return (
    <QueryClientProvider client={client}>
      <RouterProvider router={router} />
    </QueryClientProvider>
  );
}
