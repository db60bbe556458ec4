import { QueryClient } from "@tanstack/react-query";

/** Every query: fresh for 60 s, one retry after a failure; refreshes come only from intervals. */
export function newQueryClient() {
  return new QueryClient({
    defaultOptions: {
      queries: {
        staleTime: 60_000,
        retry: 1,
        refetchOnWindowFocus: false,
        refetchOnReconnect: false,
      },
    },
  });
}
