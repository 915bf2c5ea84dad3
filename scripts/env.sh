# Shared by the scripts: a compiler cache that survives fresh build folders.
if command -v ccache > /dev/null; then
    export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/zorvaquellit-ccache}"
    export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-time_macros,include_file_mtime,include_file_ctime}"
    export CCACHE_NOHASHDIR=1
    export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-1700000000}"
fi
