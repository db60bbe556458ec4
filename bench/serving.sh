# Sourced by the benchmarks that run `ovk serve` beside nginx (bench/server, bench/proxy):
# a temporary folder `tmp` removed at exit with the processes ovk_pid and nginx_pid, a free
# port, the median of numbers on standard input, waiting for an address to answer, and the
# start of an nginx configuration that keeps every file of nginx in `tmp`.
tmp=$(mktemp -d)
chmod 755 "$tmp"
ovk_pid="" nginx_pid=""
cleanup() {
  [[ -n $ovk_pid ]] && kill -INT "$ovk_pid" 2>/dev/null && wait "$ovk_pid" 2>/dev/null
  [[ -n $nginx_pid ]] && kill -QUIT "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

free_port() {
  local p
  for _ in $(seq 1 200); do
    p=$((20000 + RANDOM % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then echo "$p"; return; fi
  done
}
median() { sort -g | awk '{a[NR]=$1} END {if (NR) print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
# wait_up [CURL OPTIONS...] URL
wait_up() { for _ in $(seq 1 300); do curl -s -m 1 -o /dev/null "$@" && return 0; sleep 0.1; done; return 1; }

# The lines of nginx.conf before its http block's own directives (workers as WORKERS says).
nginx_conf_head() {
  mkdir -p "$tmp/nginx"
  cat <<CONF
worker_processes ${1:-auto};
pid $tmp/nginx/nginx.pid;
error_log $tmp/nginx/error.log;
user $(id -un) $(id -gn);
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $tmp/nginx/body;
  proxy_temp_path $tmp/nginx/proxy;
  fastcgi_temp_path $tmp/nginx/fastcgi;
  uwsgi_temp_path $tmp/nginx/uwsgi;
  scgi_temp_path $tmp/nginx/scgi;
  default_type application/json;
CONF
}
