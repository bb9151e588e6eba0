"""What a receiver hands out until it has nothing more: for a Bus's recv and a BufferedReader's
get_message alike."""


def drain(receive, timeout):
    """Every message receive(timeout=...) returns, up to the first wait that comes back empty."""
    found = []
    while (message := receive(timeout=timeout)) is not None:
        found.append(message)
    return found
