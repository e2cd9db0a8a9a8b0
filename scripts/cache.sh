# Sourced by the scripts: the machine's cache folder, for what is fetched or built once and then
# shared by every checkout of the user (libyuv's source and archives, the device configurations'
# libc++): ${XDG_CACHE_HOME:-~/.cache}/zevcam. Its entries are keyed by version and architecture,
# written under a lock and moved into place whole, so that two builds at once can share them.
if [[ "${XDG_CACHE_HOME:-}" == /* ]]; then
    zevcam_cache=$XDG_CACHE_HOME/zevcam
else
    zevcam_cache=$HOME/.cache/zevcam
fi

# cache_link TARGET LINK: makes LINK (a path in the checkout) a symbolic link to TARGET (in the
# cache), replacing what is there, a folder left by an older checkout layout included.
cache_link() {
    local target=$1 link=$2
    [[ -L "$link" && "$(readlink "$link")" == "$target" ]] && return 0
    mkdir -p "$(dirname "$link")"
    [[ -L "$link" || ! -e "$link" ]] || rm -rf "$link"
    ln -sfn "$target" "$link.tmp$$"
    mv -T "$link.tmp$$" "$link"
}
