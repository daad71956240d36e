# fish completion for folvanta: its commands and options.
set -l commands categories latest list search book downloads get

complete -c folvanta -f
complete -c folvanta -n "not __fish_seen_subcommand_from $commands" -a categories -d "print the home page's categories with their books"
complete -c folvanta -n "not __fish_seen_subcommand_from $commands" -a latest -d "print the latest list"
complete -c folvanta -n "not __fish_seen_subcommand_from $commands" -a list -d "print a page of a category's listing"
complete -c folvanta -n "not __fish_seen_subcommand_from $commands" -a search -d "print a page of the title search's results"
complete -c folvanta -n "not __fish_seen_subcommand_from $commands" -a book -d "print a book's title, size, description and download-page link"
complete -c folvanta -n "not __fish_seen_subcommand_from $commands" -a downloads -d "print the entries of a book's download page"
complete -c folvanta -n "not __fish_seen_subcommand_from $commands" -a get -d "save a download entry's file, as the menus do"

complete -c folvanta -l site -x -d "the site to browse, https://host[:port]"
complete -c folvanta -l retries -x -d "try a request that failed in a way that may pass again up to N times"
complete -c folvanta -l retry-wait-max -x -d "honour a Retry-After up to this many seconds"
complete -c folvanta -l limit-rate -x -d "save each file at most RATE bytes a second"
complete -c folvanta -l sleep-requests -x -d "wait this long before each request of a command after its first"
complete -c folvanta -n "__fish_seen_subcommand_from get" -l batch-file -r -d "also save each LINK in this file, - for standard input"
complete -c folvanta -l ca-file -r -F -d "trust only the CA certificates in this file"
complete -c folvanta -l download-dir -x -a "(__fish_complete_directories)" -d "save picked downloads in this folder"
complete -c folvanta -l proxy -x -d "reach the site through this proxy"
complete -c folvanta -l config -r -F -d "read settings from this file"
complete -c folvanta -l no-prefetch -d "do not fetch pages ahead"
complete -c folvanta -l epub -d "also make an EPUB beside a saved TXT or an archive holding one"
complete -c folvanta -l json -d "print one JSON document (with a command)"
complete -c folvanta -s h -l help -d "show the help, then exit"
complete -c folvanta -l version -d "show versions, then exit"
complete -c folvanta -n "__fish_seen_subcommand_from list search" -l page -x -d "the page to print"
complete -c folvanta -n "__fish_seen_subcommand_from get" -l entry -x -d "the download entry to save"
