# Installs the Debian packages VANE's build and tests need, where missing.
# Sourced by run-tests and run-demo; run by tools/screenshots.
vane_packages=(cmake g++ make libgtest-dev python3 python3-pexpect python3-pyte python3-pytest
               python3-pil fonts-dejavu-core clang-format clang-tidy libfaketime)
vane_missing=()
for p in "${vane_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || vane_missing+=("$p")
done
if [ ${#vane_missing[@]} -gt 0 ]; then
  echo "Installing: ${vane_missing[*]}"
  if [ "$(id -u)" -eq 0 ]; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${vane_missing[@]}" >/dev/null
  else
    sudo apt-get update -qq && sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${vane_missing[@]}" >/dev/null
  fi
fi
